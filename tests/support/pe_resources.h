// Changes to the resources of a Windows program's image, made in place on its bytes: a copy
// of the shipped program that misses one resource or one control, for tests of its start-up.
// Nothing moves, so the rest of the file stays byte for byte the program that is shipped.
// (UpdateResource would rewrite the file, but Wine's leaves the resource where it was.)
#pragma once

#include "tests/support/test_files.h"

namespace pe {

// Gives the resource of that type and number another number, so that it is no longer found
// under the old one. False when the image has no such resource, or when the new number would
// put the entry out of the ascending order the system searches it in.
bool RenumberResource(Bytes& image, unsigned type, unsigned id, unsigned newId);

// Gives the control controlId of the DIALOG template dialogId (not DIALOGEX) another number.
// False when the image has no such dialog or the dialog no such control.
bool RenumberDialogControl(Bytes& image, unsigned dialogId, unsigned controlId, unsigned newId);

}  // namespace pe
