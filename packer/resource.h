// Resource and control numbers of the packer's window.
#pragma once

#define IDD_PACKER 100   // the dialog template of the window
#define IDI_PACKER 100   // the class icon, shown when the window is minimized
#define IDI_PACKING 110  // the icon inside the window

#define IDC_PACK 10        // the "&Pack ->" button, the default push button
#define IDC_SRC_PATH 100   // static: the Source pane's directory
#define IDC_SRC_DIRS 110   // list: drives and subdirectories of the Source pane
#define IDC_SRC_FILES 120  // list: the Source pane's *.TXT files
#define IDC_DST_PATH 200   // static: the Destination pane's directory
#define IDC_DST_DIRS 210   // list: drives and subdirectories of the Destination pane
#define IDC_DST_FILES 220  // list: the Destination pane's *.INF files, view only
