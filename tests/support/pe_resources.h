// Changes to the resources of a Windows program's image, made in place on its bytes: a copy
// of the shipped program that misses one resource or one control, for tests of its start-up.
// Nothing moves, so the rest of the file stays byte for byte the program that is shipped.
// (UpdateResource would rewrite the file, but Wine's leaves the resource where it was.)
#pragma once

#include "tests/support/test_files.h"

namespace pe {

// The processor a program's image is for, as its file header names it: 0x14c for 32-bit x86,
// 0x8664 for x64; 0 when the bytes are not a PE image.
constexpr unsigned MachineX86 = 0x14c, MachineX64 = 0x8664;
unsigned Machine(const Bytes& image);

// Gives the resource of that type and number another number, so that it is no longer found
// under the old one. False when the image has no such resource, or when the new number would
// put the entry out of the ascending order the system searches it in.
bool RenumberResource(Bytes& image, unsigned type, unsigned id, unsigned newId);

// Gives the control controlId of the DIALOG template dialogId (not DIALOGEX) another number.
// False when the image has no such dialog or the dialog no such control.
bool RenumberDialogControl(Bytes& image, unsigned dialogId, unsigned controlId, unsigned newId);

}  // namespace pe
