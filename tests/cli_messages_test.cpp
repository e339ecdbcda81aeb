// The words of a failure: the table's, with the system's after them; a code the table has no
// words for is never shown as a bare number.
#include <string>

#include "cli/messages.h"
#include "platform/system/dos_errors.h"
#include "tests/support/test_files.h"

namespace {

TEST(ErrorText, NamesEveryCodeInWords) {
    const struct {
        ErrorCode Code;
        const char* Reason;
        const char* Text;
    } rows[] = {
        {FileNotFound, "", "File not found"},
        {AccessDenied, "no space left on device",
         "File or directory access denied (no space left on device)"},
        {ReadFault, "stale file handle", "Read error (stale file handle)"},
        {WriteFault, "broken pipe", "Write error (broken pipe)"},
        {GeneralFailure, "stale file handle", "Stale file handle (error 31)"},
        {GeneralFailure, "", "System error 31"},
        {232, "the pipe is being closed", "The pipe is being closed (error 232)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorText(row.Code, row.Reason), row.Text) << row.Code << " " << row.Reason;
}

}  // namespace
