// What yalpack says: errors and notes on standard error, listings on standard output.
//
// A job that may run beside others says everything into a sink of its own, which is written
// out when its turn comes, so that the messages of several files come in the order of the
// operands whatever order the jobs end in.
#pragma once

#include <string>

#include "platform/system/dos_services.h"

// What a job has to say, held until it is written out.
struct MessageSink {
    std::string Error;   // for standard error
    std::string Output;  // for standard output
};

// Where the calling thread's messages go: a sink, or with nullptr straight to the streams.
void SayInto(MessageSink* sink);

// Writes a sink's messages to the streams and empties it.
void WriteOut(MessageSink& sink);

// "yalpack: PATH: TEXT" on standard error, of a failure or of what was done.
void Fail(const std::string& path, const std::string& text);
// A whole line (with its end) on standard error, or text on standard output.
void SayError(const std::string& line);
void SayOutput(const std::string& text);

// The text of an error code, with the system's own reason where it says more (a full disk:
// "File or directory access denied (no space left on device)").
std::string ErrorText(ErrorCode code, const std::string& reason = "");
// The same with the reason of the last failure on this thread: right after the call failed.
std::string HostErrorText(ErrorCode code);

// text padded with spaces to width characters (not bytes: a name may be UTF-8).
std::string PadTo(const std::string& text, std::size_t width);

// A path or stored name as it can be shown on a terminal: control characters are escaped,
// so a hostile name can't move the cursor or retitle the window.
std::string Printable(const std::string& text);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
