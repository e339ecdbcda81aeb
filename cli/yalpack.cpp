// yalpack: packs and restores files of the YALLZSS1 format from the command line.
//
//   yalpack pack SRC DST      packs SRC into DST
//   yalpack unpack SRC DST    restores the packed file SRC into DST
//
// Exit status 0 on success, 1 on failure, 2 for a usage error. A failure is reported on stderr
// as "yalpack: PATH: TEXT" with the message of its error code.
#include <cstdio>
#include <cstring>

#include "codec.h"
#include "fileutil.h"

namespace {

constexpr unsigned MessageLength = 80;

void Usage() {
    std::fputs("usage: yalpack pack SRC DST\n"
               "       yalpack unpack SRC DST\n",
               stderr);
}

void Report(const char* path, ErrorCode code) {
    char text[MessageLength + 1];
    std::fprintf(stderr, "yalpack: %s: %s\n", path, GetErrorText(text, MessageLength, code));
}

// The codec's result does not say which file failed. What can't be read, or isn't a packed
// file, is the source; anything else is the destination.
const char* FailedPath(ErrorCode code, const char* source, const char* destination) {
    if (code == InvalidFormat || code == SameFileError) return source;
    FileHandle handle = FileOpen(source, 0);
    if (handle == BadHandle) return source;
    FileClose(handle);
    return destination;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        Usage();
        return 2;
    }
    const char* command = argv[1];
    const char* source = argv[2];
    const char* destination = argv[3];
    ErrorCode result;
    if (std::strcmp(command, "pack") == 0) {
        result = PackFile(source, destination);
    } else if (std::strcmp(command, "unpack") == 0) {
        result = UnpackFile(source, destination);
    } else {
        Usage();
        return 2;
    }
    if (result == 0) return 0;
    Report(FailedPath(result, source, destination), result);
    return 1;
}
