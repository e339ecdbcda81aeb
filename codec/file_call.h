// What PackFile and UnpackFile share: the same-file test, the work block, opening the source
// and creating the destination, closing both, LastError, and removing a failed output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/dos_services.h"

// The part that differs: header and body, from an open source to a created destination.
using CodecStep = ErrorCode (*)(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                                const char* sourcePath);

ErrorCode RunFileCall(const char* source, const char* destination, std::size_t workSize,
                      CodecStep step);
