// Error texts, the decimal converter and the formatter.
#include <climits>
#include <cstring>
#include <string>

#include "fileutil.h"
#include "test_files.h"

namespace {

TEST(ErrorText, MessagesAndNumbers) {
    const struct {
        ErrorCode Code;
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
        {1, 0, ""},                 // maxLen 0 and a known code
        {18, 80, "18"},             // no more files: not in the table
        {0, 80, "0"},
        {-1, 80, "-1"},
        {-32768, 80, "-32768"},
        {13, 80, "13"},
        {66, 80, "66"},
        {12345, 2, "12345"},        // a number is never cut
        {32767, 80, "32767"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Code);
        char buffer[81];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(GetErrorText(buffer, row.MaxLen, row.Code), buffer);
        EXPECT_STREQ(buffer, row.Text);
        if (row.MaxLen < 80 && row.Code != 12345) {
            EXPECT_EQ(buffer[row.MaxLen + 1], 'X') << "nothing past maxLen + 1 bytes";
        }
    }
}

TEST(ErrorText, EveryTableCodeHasItsOwnText) {
    const ErrorCode table[] = {1,  2,  3,  4,  5,  6,  7,    8,    9,    10,   11,   12,   15,  16,
                               17, 19, 20, 21, 26, 28, 29,   30,   32,   65,   1000, 1010, 1020,
                               2000, 2010, 2020, 6000, 6100, 9999};
    char buffer[81], number[12];
    for (ErrorCode code : table) {
        GetErrorText(buffer, 80, code);
        EXPECT_STRNE(buffer, IntToText(number, code)) << code;
        EXPECT_GE(std::strlen(buffer), 10u) << code;
        EXPECT_LE(std::strlen(buffer), 43u) << code;
    }
}

TEST(IntToText, Decimal) {
    const struct {
        std::int32_t Value;
        const char* Text;
    } rows[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {100, "100"}, {INT32_MAX, "2147483647"},
                {INT32_MIN, "-2147483648"}};
    for (const auto& row : rows) {
        char buffer[12];
        EXPECT_STREQ(IntToText(buffer, row.Value), row.Text);
    }
}

TEST(FormatString, OneArgument) {
    const char* path = "c:\\docs\\readme.inf";
    const struct {
        const char* Format;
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
        char buffer[256];
        EXPECT_EQ(FormatString(buffer, row.Format, row.Argument), buffer);
        EXPECT_STREQ(buffer, row.Text);
    }
}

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
    char buffer[40];
    std::memset(buffer, 'X', sizeof buffer);
    FormatString(buffer, 32, "Unable to access \"%s\".", TextArg(path.c_str()));
    EXPECT_EQ(std::strlen(buffer), 31u);
    EXPECT_EQ(std::string(buffer, 18), "Unable to access \"");
    EXPECT_EQ(buffer[32], 'X');
}

}  // namespace
