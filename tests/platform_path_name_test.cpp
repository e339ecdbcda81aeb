// Where a path's file name starts, by each rule: the rules differ only in their colons and in
// whether '\' separates, and each row shows where they part.
#include <string>

#include "platform/system/path_name.h"
#include "tests/support/test_files.h"

namespace {

TEST(NameStart, EachRuleTakesItsOwnSeparators) {
    const struct {
        std::string Path;
        std::size_t Posix, Windows, SeparatorThenColon, SeparatorThenDrive;
    } rows[] = {
        {"", 0, 0, 0, 0},
        {"name.txt", 0, 0, 0, 0},
        {"dir/name", 4, 4, 4, 4},
        {"dir/", 4, 4, 4, 4},  // a trailing separator: an empty name
        {"dir\\name", 0, 4, 4, 4},
        {"dir/sub\\name", 4, 8, 8, 8},
        {"C:name", 0, 2, 2, 2},
        {"c:\\dir\\name", 0, 7, 7, 7},
        // A colon after the last separator ends the directory part only for Windows names.
        {"dir\\file:stream", 0, 9, 4, 4},
        {"/x:y", 1, 3, 1, 1},
        // Without a separator: any last colon, or only a drive letter's.
        {"ab:name", 0, 3, 3, 0},
        {"1:name", 0, 2, 2, 0},
        {"a:b:name", 0, 4, 4, 2},
        {":name", 0, 1, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        EXPECT_EQ(NameStart(row.Path, NameRule::Posix), row.Posix);
        EXPECT_EQ(NameStart(row.Path, NameRule::Windows), row.Windows);
        EXPECT_EQ(NameStart(row.Path, NameRule::SeparatorThenColon), row.SeparatorThenColon);
        EXPECT_EQ(NameStart(row.Path, NameRule::SeparatorThenDrive), row.SeparatorThenDrive);
    }
}

}  // namespace
