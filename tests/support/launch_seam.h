// The program start of a test build of the launcher, steered by its environment:
//     YAL_SEAM_CREATE_PROCESS  a Win32 error that CreateProcess fails with, starting nothing
//     YAL_SEAM_SHELL_EXECUTE   a Win32 error that ShellExecuteEx fails with, starting nothing
//     YAL_SEAM_LOG             a file that gets a line for each of the two calls:
//         CreateProcess program=<...> cmd=<...>
//         ShellExecuteEx verb=<...> class=<...> mask=<hex> file=<...> params=<...> dir=<...>
//         show=<n>
// A call whose variable is unset is the real one. The shipped launcher has none of this.
#pragma once

void InstallLaunchSeam();
