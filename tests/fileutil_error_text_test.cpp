// Error texts, the decimal converter and the formatter.
#include <climits>
#include <cstring>
#include <string>

#include "fileutil/fileutil.h"
#include "tests/support/test_files.h"

namespace {

// Known codes are checked with their message, cut to the given length, and unknown codes with
// their decimal text. Both kinds run through the same loop, so the return value and the guard
// bytes are checked for each.
TEST(ErrorText, MessagesAndNumbers) {
    const struct {
        ErrorCode Code;
        // Counts characters without the terminator, so a limit of 80 needs the 81 bytes the buffer
        // below has.
        unsigned MaxLen;
        const char* Text;
    } rows[] = {
        {2, 80, "File not found"},
        {3, 80, "Path not found"},
        {5, 10, "File or di"},  // cut after maxLen characters
        {5, 80, "File or directory access denied"},
        {11, 80, "Invalid format"},
        {65, 80, "Access denied"},
        {2020, 80, "Incorrect definition in [Extended Commands]"},  // the longest, 43
        {6000, 80, "Source and destination cannot be the same"},
        {9999, 80, "User pressed break"},
        {1, 0, ""},      // maxLen 0 and a known code
        {18, 80, "18"},  // no more files: not in the table
        {0, 80, "0"},
        {-1, 80, "-1"},
        {-32768, 80, "-32768"},
        {13, 80, "13"},
        {66, 80, "66"},
        {12345, 2, "12345"},  // a number is never cut
        {32767, 80, "32767"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Code);
        char buffer[81];
        // The fill makes stray writes visible: a byte that still holds 'X' after the call was not
        // touched.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(GetErrorText(buffer, row.MaxLen, row.Code), buffer);
        EXPECT_STREQ(buffer, row.Text);
        // With limit 10 the text fills bytes 0 to 9 and the terminator byte 10, so byte 11 must
        // still be 'X'. Limit 80 is left out because index 81 lies outside the buffer, and 12345
        // because its five digits run past its limit of 2.
        if (row.MaxLen < 80 && row.Code != 12345) {
            EXPECT_EQ(buffer[row.MaxLen + 1], 'X') << "nothing past maxLen + 1 bytes";
        }
    }
}

// The whole message table, word for word; every code that is not in it gives its number.
TEST(ErrorText, TheTableWordForWord) {
    // Keep the codes ascending: the sweep below walks this table with a single index and would
    // miss an entry that is out of order.
    const struct {
        ErrorCode Code;
        const char* Text;
    } table[] = {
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
        {1000, "Incorrect number of parameter(s)"},
        {1010, "Incorrect parameter(s)"},
        {1020, "Incorrect use of parameter(s)"},
        {2000, "Error while accessing library"},
        {2010, "Unable to access procedure in library"},
        {2020, "Incorrect definition in [Extended Commands]"},
        {6000, "Source and destination cannot be the same"},
        {6100, "Clipboard is too large"},
        {9999, "User pressed break"},
    };
    static_assert(sizeof table / sizeof table[0] == 33, "the table has 33 entries");
    char buffer[81], number[12];
    for (const auto& entry : table) {
        EXPECT_STREQ(GetErrorText(buffer, 80, entry.Code), entry.Text) << entry.Code;
    }
    std::size_t next = 0;  // the table is ascending
    // The counter is an int so that it can step past INT16_MAX and end the loop.
    for (int code = INT16_MIN; code <= INT16_MAX; ++code) {
        // The bound is tested first, since after 9999 the index is 33 and there is no entry left
        // to read.
        if (next < sizeof table / sizeof table[0] && table[next].Code == code) {
            ++next;
            continue;
        }
        auto errorCode = static_cast<ErrorCode>(code);
        // The number is expected exactly as IntToText writes it, which ties the two functions
        // together. ASSERT stops at the first mismatch instead of reporting thousands of codes.
        ASSERT_STREQ(GetErrorText(buffer, 80, errorCode), IntToText(number, errorCode))
            << "no message for " << code;
    }
    // Shows that the sweep met each entry; one out of order or listed twice would leave the index
    // short.
    EXPECT_EQ(next, sizeof table / sizeof table[0]);
}

// INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in a signed 32-bit value, so
// simply negating it would overflow.
TEST(IntToText, Decimal) {
    const struct {
        std::int32_t Value;
        const char* Text;
    } rows[] = {{0, "0"},
                {7, "7"},
                {-7, "-7"},
                {100, "100"},
                {INT32_MAX, "2147483647"},
                {INT32_MIN, "-2147483648"}};
    for (const auto& row : rows) {
        // The longest text, "-2147483648", has 11 characters and needs one more byte for the
        // terminator.
        char buffer[12];
        EXPECT_STREQ(IntToText(buffer, row.Value), row.Text);
    }
}

TEST(FormatString, OneArgument) {
    const char* path = "c:\\docs\\readme.inf";
    const struct {
        const char* Format;
        // Holds either a number or a text wrapped by TextArg; the conversion in the format decides
        // how it is read. A row such as "100%%" uses no argument, and its 0 is ignored.
        FormatArg Argument;
        const char* Text;
    } rows[] = {
        {"%d", 7, "7"},
        {"%d", -7, "-7"},
        {"%d", 0x100000007, "7"},  // %d reads 32 bits
        {"%ld", INT32_MIN, "-2147483648"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%5d|", 42, "   42|"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%.3d", 5, "005"},
        {"%c", 'Q', "Q"},
        {"100%%", 0, "100%"},
        {"Unable to access \"%s\".", TextArg("C:\\NODIR"), "Unable to access \"C:\\NODIR\"."},
        {"\"%s\" already exists.\r\rOverwrite it?", TextArg(path),
         "\"c:\\docs\\readme.inf\" already exists.\r\rOverwrite it?"},
        {"%.4s", TextArg("abcdefgh"), "abcd"},
        {"%6s|", TextArg("ab"), "    ab|"},
        {"Error #%d", 0, "Error #0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Format);
        // Each expected text is far shorter than this, so these rows test conversions, not
        // truncation.
        char buffer[256];
        EXPECT_EQ(FormatString(buffer, row.Format, row.Argument), buffer);
        EXPECT_STREQ(buffer, row.Text);
    }
}

// The first format takes two of the three arguments and leaves 16 unused. The second call starts
// again at -5, so formatting does not use up the list, and 16 then prints as hexadecimal 10.
TEST(FormatArgList, ReadsTheListInOrder) {
    ErrorCode lastError = -5;
    FormatArg args[] = {lastError, TextArg("setup"), 16};
    char buffer[256];
    FormatArgList(buffer, sizeof buffer, "DOS error #%d, unable to start installer.", args);
    EXPECT_STREQ(buffer, "DOS error #-5, unable to start installer.");
    FormatArgList(buffer, sizeof buffer, "%d %s %x", args);
    EXPECT_STREQ(buffer, "-5 setup 10");
}

// Before the fix, a long path formatted into a message ran past the caller's buffer.
TEST(FormatString, NeverWritesPastTheBuffer) {
    std::string path(300, 'p');
    // Eight bytes more than the size passed below, so that an overrun lands in filled bytes of
    // this array.
    char buffer[40];
    std::memset(buffer, 'X', sizeof buffer);
    FormatString(buffer, 32, "Unable to access \"%s\".", TextArg(path.c_str()));
    // A size of 32 includes the terminator: 18 characters of fixed text and 13 of the path make
    // 31, and the closing quote and full stop are lost.
    EXPECT_EQ(std::strlen(buffer), 31u);
    EXPECT_EQ(std::string(buffer, 18), "Unable to access \"");
    EXPECT_EQ(buffer[32], 'X');
}

}  // namespace
