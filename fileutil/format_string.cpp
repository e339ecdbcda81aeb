// The message formatters. On Windows they are wvsprintf itself; elsewhere a formatter of our
// own follows the same rules for the conversions that messages use.
#include <cstring>

#include "fileutil/fileutil.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

// wvsprintf writes at most 1024 characters and takes no buffer size; it formats into scratch
// of that size, and the caller's buffer receives what fits.
constexpr std::size_t WvsprintfLimit = 1024;

void Format(char* buffer, std::size_t size, const char* format, const FormatArg* args) {
    char scratch[WvsprintfLimit + 1];
    // On Win64 a va_list is a pointer to 8-byte slots, which is the layout of FormatArg[].
    wvsprintfA(scratch, format, reinterpret_cast<va_list>(const_cast<FormatArg*>(args)));
    std::size_t length = std::strlen(scratch);
    if (length >= size) length = size - 1;
    std::memcpy(buffer, scratch, length);
    buffer[length] = '\0';
}

#else

// Bounded writer: characters past the room are dropped without an error. One byte is held back for
// the terminator, so size must be at least 1. The destructor writes that terminator, so the text
// is a complete string only once the object goes out of scope.
class Output {
public:
    Output(char* buffer, std::size_t size) : At(buffer), Room(size - 1) {}
    ~Output() { *At = '\0'; }
    void Put(char c) {
        if (Room == 0) return;
        *At++ = c;
        --Room;
    }
    // A negative count writes nothing, so PutPadded can pass its pad unchecked when the text is
    // wider than the field.
    void Repeat(char c, int count) {
        for (; count > 0; --count) Put(c);
    }

private:
    char* At;
    std::size_t Room;
};

// One conversion of the format, such as %-08.3x: its flags, width and precision.
struct Conversion {
    bool Left = false, Zero = false, Alternate = false;
    int Width = 0;
    // -1 means no precision was given, which differs from 0: "%.0s" prints no text, "%s" prints
    // all of it.
    int Precision = -1;
};

// Advances p past the digits and gives 0 if there are none. Reading stops once n reaches 10000, so
// n can't overflow; in "%123456d" it stops at 12345 and the 6 is then taken as the conversion's
// type.
int ReadNumber(const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9' && n < 10000) n = n * 10 + (*p++ - '0');
    return n;
}

// Zeros go between prefix and body, spaces outside both: 0x2a under "%#06x" has a pad of 6 - 2 - 2
// = 2 and gives 0x002a. Left alignment overrides the zero flag.
void PutPadded(Output& out, const Conversion& conversion, const char* prefix, const char* body,
               int length) {
    int prefixLength = static_cast<int>(std::strlen(prefix));
    int pad = conversion.Width - prefixLength - length;
    if (!conversion.Left && !conversion.Zero) out.Repeat(' ', pad);
    for (const char* p = prefix; *p; ++p) out.Put(*p);
    if (!conversion.Left && conversion.Zero) out.Repeat('0', pad);
    for (int i = 0; i < length; ++i) out.Put(body[i]);
    if (conversion.Left) out.Repeat(' ', pad);
}

void PutNumber(Output& out, Conversion conversion, const char* sign, std::uint32_t value,
               unsigned base, bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[40];
    int count = 0;
    // The digits come out lowest first and are reversed below. The loop runs at least once, so
    // zero still gives one digit.
    do {
        digits[count++] = digitSet[value % base];
        value /= base;
    } while (value != 0);
    // Keeps the precision's zeros within the 40-byte arrays; a 32-bit value itself needs at most
    // 10 digits.
    int precision = conversion.Precision > 38 ? 38 : conversion.Precision;
    while (count < precision) digits[count++] = '0';
    // A precision turns zero padding off: 5 under "%08.3d" gives five spaces and 005.
    if (conversion.Precision >= 0) conversion.Zero = false;
    char body[40];
    for (int i = 0; i < count; ++i) body[i] = digits[count - 1 - i];
    PutPadded(out, conversion, sign, body, count);
}

void Format(char* buffer, std::size_t size, const char* format, const FormatArg* args) {
    Output out(buffer, size);
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.Put(*p++);
            continue;
        }
        Conversion conversion;
        // Flags may come in any order and repeat. Leading zeros are consumed here, so the width
        // starts at a nonzero digit.
        for (;; ++p) {
            if (*p == '-')
                conversion.Left = true;
            else if (*p == '0')
                conversion.Zero = true;
            else if (*p == '#')
                conversion.Alternate = true;
            else
                break;
        }
        conversion.Width = ReadNumber(p);
        if (*p == '.') {
            ++p;
            conversion.Precision = ReadNumber(p);
        }
        bool shortSize = false;
        if (*p == 'l') {
            ++p;  // long is 32 bits, as int
        } else if (*p == 'h') {
            shortSize = true;
            ++p;
        }
        char type = *p;
        // The format ended inside a conversion: what was read is shown as written, no argument is
        // taken, and p must not step past the terminator.
        if (type == '\0') {
            for (const char* q = start; q < p; ++q) out.Put(*q);
            break;
        }
        ++p;
        FormatArg slot;
        switch (type) {
            case 'd':
            case 'i': {
                slot = *args++;
                std::int32_t value =
                    shortSize ? static_cast<std::int16_t>(slot) : static_cast<std::int32_t>(slot);
                // Negating as unsigned keeps the lowest value defined: -2147483648 becomes
                // 2147483648.
                std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                                    : static_cast<std::uint32_t>(value);
                PutNumber(out, conversion, value < 0 ? "-" : "", magnitude, 10, false);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                slot = *args++;
                std::uint32_t value =
                    shortSize ? static_cast<std::uint16_t>(slot) : static_cast<std::uint32_t>(slot);
                const char* prefix = "";
                // Zero gets no prefix, and # has no effect on %u.
                if (type != 'u' && conversion.Alternate && value != 0)
                    prefix = type == 'x' ? "0x" : "0X";
                PutNumber(out, conversion, prefix, value, type == 'u' ? 10 : 16, type == 'X');
                break;
            }
            case 'c':
            case 'C': {
                char c = static_cast<char>(*args++);
                conversion.Zero = false;
                PutPadded(out, conversion, "", &c, 1);
                break;
            }
            case 's':
            case 'S': {
                const char* text = reinterpret_cast<const char*>(*args++);
                if (text == nullptr) text = "(null)";
                int length = 0;
                while (text[length] != '\0' &&
                       (conversion.Precision < 0 || length < conversion.Precision))
                    ++length;
                conversion.Zero = false;
                PutPadded(out, conversion, "", text, length);
                break;
            }
            default:  // not a conversion: shown as written
                for (const char* q = start; q < p; ++q) out.Put(*q);
                break;
        }
    }
}

#endif

}  // namespace

char* FormatArgList(char* buffer, std::size_t size, const char* format, const FormatArg* args) {
    // Both forms of Format compute size - 1, which would wrap at 0. The buffer is left untouched
    // here, without a terminator.
    if (size == 0) return buffer;
    Format(buffer, size, format, args);
    return buffer;
}

char* FormatString(char* buffer, std::size_t size, const char* format, FormatArg argument) {
    // The parameter serves as an array of one, so the format may consume at most one argument.
    return FormatArgList(buffer, size, format, &argument);
}
