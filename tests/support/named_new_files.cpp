// Linked into the test builds yalpack_named and platform_file_host_named_test: every new file
// has a name of its own while it is written, as on file systems without unnamed files.
#include "platform/file_host/file_host.h"

namespace {

// UseUnnamedNewFiles is constant-initialized, so this always runs after it is set.
const bool Installed = [] {
    UseUnnamedNewFiles = false;
    return true;
}();

}  // namespace
