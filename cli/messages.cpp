/*
 * Routes what yalpack says by thread: text for either stream goes into the sink the calling thread
 * has set, or straight out when it has set none. Fail builds a line from a path made printable and
 * hands it to SayError, while WriteOut bypasses the routing and writes to the real streams. The
 * error and formatting helpers only return strings, leaving the printing to their callers.
 */
#include "cli/messages.h"

#include <cstdarg>
#include <cstdio>

#include "cli/utf8.h"
#include "fileutil/fileutil.h"
#include "platform/file_host/file_host.h"
#include "platform/system/ascii.h"

namespace {

constexpr unsigned MessageLength = 80;

thread_local MessageSink* Sink = nullptr;

}  // namespace

// The sink is borrowed, not owned: before it is destroyed, the thread has to call this again with
// nullptr or another sink.
void SayInto(MessageSink* sink) { Sink = sink; }

void WriteOut(MessageSink& sink) {
    if (!sink.Output.empty()) WriteText(StdStream::Output, sink.Output);
    if (!sink.Error.empty()) WriteText(StdStream::Error, sink.Error);
    sink = MessageSink{};
}

void SayError(const std::string& line) {
    if (Sink != nullptr)
        Sink->Error += line;
    else
        WriteText(StdStream::Error, line);
}

void SayOutput(const std::string& text) {
    if (Sink != nullptr)
        Sink->Output += text;
    else
        WriteText(StdStream::Output, text);
}

void Fail(const std::string& path, const std::string& text) {
    SayError("yalpack: " + Printable(path) + ": " + text + "\n");
}

std::string ErrorText(ErrorCode code, const std::string& reason) {
    char text[MessageLength + 1];
    // message is a copy, which frees text for IntToText below; when the two are equal,
    // GetErrorText had nothing but the number to give.
    std::string message = GetErrorText(text, MessageLength, code);
    // A code without words of its own is never shown as a bare number: the system's words
    // stand for it, else it is named as an error.
    if (message == IntToText(text, code)) {
        if (reason.empty()) return "System error " + message;
        std::string sentence = reason;
        sentence[0] = AsciiUpper(sentence[0]);
        return sentence + " (error " + message + ")";
    }
    return reason.empty() ? message : message + " (" + reason + ")";
}

std::string HostErrorText(ErrorCode code) { return ErrorText(code, HostErrorReason(code)); }

std::string PadTo(const std::string& text, std::size_t width) {
    const std::size_t characters = utf8::CountCharacters(text);
    return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // C0 controls and DEL as bytes; C1 controls (U+0080 to U+009F), which some terminals
        // obey too, as characters.
        char32_t character = 0;
        std::size_t length = 1;
        if (c < 0x20 || c == 0x7F) {
            out += Format("\\x%02X", c);
        } else if (c >= 0x80 && utf8::Decode(text, i, character, length) &&
                   utf8::IsC1Control(character)) {
            out += Format("\\u%04X", static_cast<unsigned>(character));
            // The loop adds one itself: U+009B is two bytes long, so only one more is skipped
            // here.
            i += length - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Format(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return "";
    if (static_cast<std::size_t>(length) < sizeof small) return small;
    // The extra character is room for the closing zero of vsnprintf, dropped again below. A result
    // of 255 bytes still fits small; 256 bytes need this second pass.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    text.pop_back();
    return text;
}
