// The one list of error messages of the system.
#include "fileutil/fileutil.h"

namespace {

struct ErrorMessage {
    ErrorCode Code;
    const char* Text;
};

// Ascending by code. It holds codes that neither program produces; they stay all the same, so
// that a code from any source has its message.
constexpr ErrorMessage Messages[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File or directory access denied"},
    {6, "Invalid file handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Not enough memory"},
    {9, "Invalid memory"},
    {10, "Invalid environment block"},
    {11, "Invalid format"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {19, "Disk is write-protected"},
    {20, "Unknown disk unit ID"},
    {21, "Drive is not ready"},
    {26, "Non-DOS disk"},
    {28, "Printer out of paper"},
    {29, "Read error"},
    {30, "Write error"},
    {32, "File sharing violation"},
    {65, "Access denied"},
    {ParameterCountError, "Incorrect number of parameter(s)"},
    {ParameterError, "Incorrect parameter(s)"},
    {ParameterUseError, "Incorrect use of parameter(s)"},
    {LibraryError, "Error while accessing library"},
    {LibraryProcedureError, "Unable to access procedure in library"},
    {ExtendedCommandsError, "Incorrect definition in [Extended Commands]"},
    {SameFileError, "Source and destination cannot be the same"},
    {ClipboardTooLarge, "Clipboard is too large"},
    {UserBreak, "User pressed break"},
};

// The comparison is >=, so a code listed twice fails as well as one out of order.
constexpr bool Ascending() {
    for (std::size_t i = 1; i < sizeof Messages / sizeof Messages[0]; ++i)
        if (Messages[i - 1].Code >= Messages[i].Code) return false;
    return true;
}
static_assert(Ascending(), "the search stops at the first code above the one asked for");

// Looks code up in OwnErrorCodes, while HasMessage below looks in the table; the check after them
// needs both directions.
constexpr bool Listed(ErrorCode code) {
    for (ErrorCode own : OwnErrorCodes)
        if (own == code) return true;
    return false;
}

constexpr bool HasMessage(ErrorCode code) {
    for (const ErrorMessage& entry : Messages)
        if (entry.Code == code) return true;
    return false;
}

// Checks both ways: each own code must have a message, and each table entry above LastDosCode must
// be an own code. Adding such a code to only one of the two lists therefore stops the build.
constexpr bool HoldsTheOwnCodesOnly() {
    for (ErrorCode own : OwnErrorCodes)
        if (!HasMessage(own)) return false;
    for (const ErrorMessage& entry : Messages)
        if (entry.Code > LastDosCode && !Listed(entry.Code)) return false;
    return true;
}
static_assert(HoldsTheOwnCodesOnly(),
              "above DOS's numbers the table holds OwnErrorCodes, which the Win32 mapping avoids");

}  // namespace

// Scans the ordered table from its lowest code. Code 13 passes the entries 1 to 12, stops at 15
// and comes out as the text 13; zero and negative codes stop at the first entry.
char* GetErrorText(char* buffer, unsigned maxLen, ErrorCode code) {
    for (const ErrorMessage& entry : Messages) {
        if (entry.Code > code) break;
        if (entry.Code == code) {
            // With maxLen 4, code 2 gives "File" and the NUL lands in buffer[4], so a cut message
            // takes maxLen + 1 bytes; maxLen 0 leaves just the NUL.
            unsigned n = 0;
            for (; n < maxLen && entry.Text[n] != '\0'; ++n) buffer[n] = entry.Text[n];
            buffer[n] = '\0';
            return buffer;
        }
    }
    return IntToText(buffer, code);
}

// Digits come out lowest first and are then written backwards: -120 collects 0, 2, 1, and the sign
// goes in ahead of 1, 2, 0.
char* IntToText(char* buffer, std::int32_t value) {
    // Digits are produced from the magnitude in unsigned arithmetic, so the smallest value has
    // no positive counterpart to overflow.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Enough for the largest magnitude, 2147483648, which has ten digits.
    char digits[10];
    int count = 0;
    // The test comes last so that 0 still produces one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char* out = buffer;
    if (value < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
    return buffer;
}
