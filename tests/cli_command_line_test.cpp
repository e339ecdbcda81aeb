// The Windows conventions of a command line: the C runtime's split, wildcard matching without
// regard to case, the order of names and the expansion of operands; on Windows also the
// process's own command line and real folders.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#endif

namespace {

std::string Show(const std::vector<Argument>& arguments) {
    std::string text;
    for (const Argument& a : arguments) text += (a.Quoted ? "[Q]" : "[ ]") + a.Text + "|";
    return text;
}

std::vector<Argument> Args(std::initializer_list<Argument> arguments) { return arguments; }

/* ---------------------------------------------------------------------------------------- */
/* Splitting                                                                                 */
/* ---------------------------------------------------------------------------------------- */

TEST(SplitCommandLine, AsTheCRuntimeMakesArgv) {
    const struct {
        std::u16string Line;
        std::vector<Argument> Arguments;
    } rows[] = {
        {u"", Args({{"", false}})},
        {u"p", Args({{"p", false}})},
        {u"p a b", Args({{"p", false}, {"a", false}, {"b", false}})},
        // Runs of spaces and tabs separate; trailing ones make no argument.
        {u"p \t a\t\tb  \t", Args({{"p", false}, {"a", false}, {"b", false}})},
        {u"p\ta", Args({{"p", false}, {"a", false}})},
        // A line that starts with a blank has an empty program name.
        {u" a", Args({{"", false}, {"a", false}})},

        // The program name: quotes toggle, backslashes are plain, even before a quote.
        {u"\"C:\\Program Files\\yal\\yalpack.exe\" x",
         Args({{"C:\\Program Files\\yal\\yalpack.exe", true}, {"x", false}})},
        {u"C:\\dir\\\"my prog\" \\\"x", Args({{"C:\\dir\\my prog", true}, {"\"x", false}})},
        {u"\"\" a", Args({{"", true}, {"a", false}})},
        {u"\"C:\\a b\\\" c", Args({{"C:\\a b\\", true}, {"c", false}})},

        // Quotes toggle anywhere in an argument.
        {u"p \"a b\" c", Args({{"p", false}, {"a b", true}, {"c", false}})},
        {u"p a\"b c\"d", Args({{"p", false}, {"ab cd", true}})},
        {u"p \"a\tb\"", Args({{"p", false}, {"a\tb", true}})},
        {u"p \"unterminated  x", Args({{"p", false}, {"unterminated  x", true}})},
        // Empty quoted arguments.
        {u"p \"\" x \"\"", Args({{"p", false}, {"", true}, {"x", false}, {"", true}})},
        // "" inside quotes is a literal quote and quoting goes on.
        {u"p \"a\"\"b c\"", Args({{"p", false}, {"a\"b c", true}})},
        {u"p \"\"\"\"", Args({{"p", false}, {"\"", true}})},
        {u"p \"\"\"a b\"", Args({{"p", false}, {"\"a b", true}})},
        // Outside quotes "" opens and closes: nothing.
        {u"p a\"\"b", Args({{"p", false}, {"ab", true}})},

        // Backslashes.
        {u"p a\\b c\\\\d", Args({{"p", false}, {"a\\b", false}, {"c\\\\d", false}})},
        {u"p a\\\"b", Args({{"p", false}, {"a\"b", false}})},                 // 1: literal "
        {u"p a\\\\\"b c\"", Args({{"p", false}, {"a\\b c", true}})},          // 2: \ and toggle
        {u"p a\\\\\\\"b", Args({{"p", false}, {"a\\\"b", false}})},           // 3: \ and literal "
        {u"p a\\\\\\\\\"b c\"", Args({{"p", false}, {"a\\\\b c", true}})},    // 4: \\ and toggle
        {u"p \"a \\\"b\\\" c\"", Args({{"p", false}, {"a \"b\" c", true}})},  // literal " in quotes
        // A trailing backslash, and the classic pitfall of one before the closing quote.
        {u"p dir\\", Args({{"p", false}, {"dir\\", false}})},
        {u"p \"dir\\\\\"", Args({{"p", false}, {"dir\\", true}})},
        {u"p \"C:\\dir\\\" x", Args({{"p", false}, {"C:\\dir\" x", true}})},
        {u"p \\\\server\\share\\", Args({{"p", false}, {"\\\\server\\share\\", false}})},

        // UTF-16 in, UTF-8 out.
        {u"p Zürich 日本.txt", Args({{"p", false}, {"Zürich", false}, {"日本.txt", false}})},
        {u"p \"Zürich 日本.txt\"", Args({{"p", false}, {"Zürich 日本.txt", true}})},
        {u"\"C:\\Ünïcode\\p.exe\" ωЯ", Args({{"C:\\Ünïcode\\p.exe", true}, {"ωЯ", false}})},
        {u"p \U0001F600 a\U00010348b", Args({{"p", false},
                                             {"\xF0\x9F\x98\x80", false},
                                             {"a\xF0\x90\x8D\x88"
                                              "b",
                                              false}})},
        // Unpaired surrogates become U+FFFD; a low before a high is two of them.
        {u"p a\xD800 \xDC00z \xDC00\xD800", Args({{"p", false},
                                                  {"a\xEF\xBF\xBD", false},
                                                  {"\xEF\xBF\xBDz", false},
                                                  {"\xEF\xBF\xBD\xEF\xBF\xBD", false}})},
        // The line ends at a NUL, as the C runtime reads it.
        {std::u16string(u"p a\0b c", 7), Args({{"p", false}, {"a", false}})},
    };
    for (const auto& row : rows) {
        std::vector<Argument> got = SplitCommandLine(row.Line);
        EXPECT_EQ(Show(got), Show(row.Arguments)) << "line: " << Utf16ToUtf8(row.Line);
    }
}

TEST(Utf8ToUtf16, EachByteOutsideAWellFormedSequenceIsOneReplacement) {
    const struct {
        const char* Utf8;
        std::u16string Utf16;
    } rows[] = {
        {"Zürich 日本", u"Zürich 日本"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xC3", u"a\xFFFD"},  // cut short
        {"\xC3"
         "a",
         u"\xFFFD"
         "a"},                                              // continuation missing
        {"\x80z", u"\xFFFDz"},                              // a stray continuation byte
        {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong /
        {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},            // overlong /
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // beyond U+10FFFF
        {"\xEF\xBF\xBF", u"\xFFFF"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Utf8);
        EXPECT_TRUE(Utf8ToUtf16(row.Utf8) == row.Utf16);
    }
}

/* ---------------------------------------------------------------------------------------- */
/* Names and patterns                                                                        */
/* ---------------------------------------------------------------------------------------- */

TEST(MatchesPattern, StarAndQuestionMarkWithoutRegardToCase) {
    const struct {
        const char* Pattern;
        const char* Name;
        bool Matches;
    } rows[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", ".txt", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"*?", "", false},
        {"*?*?*", "ab", true},
        {"*?*?*", "a", false},
        {"a*", "a", true},
        {"a*a", "a", false},
        // Only the last star is taken back, and that is enough.
        {"*aab", "aaab", true},
        {"*ab*ac", "xabyabzac", true},
        {"*ab*ac", "xabyabzad", false},
        {"a*b*c", "abxbc", true},
        {"a*b*c", "acb", false},
        // No classes or escapes: [ and ] are characters.
        {"[a]", "a", false},
        {"[a]*", "[A].txt", true},

        // Case: ASCII and the letters of the table, one to one.
        {"*.TXT", "Readme.txt", true},
        {"readme.txt", "README.TXT", true},
        {"ä*", "Äpfel", true},
        {"ÄPFEL", "äpfel", true},
        {"Ü?", "üx", true},
        {"é*", "ÉTÉ", true},
        {"ω", "Ω", true},
        {"я?", "ЯЯ", true},
        {"ÿ", "Ÿ", true},  // U+00FF and U+0178, far apart
        {"ǆ", "ǅ", true},  // dž and its title case fold to DŽ
        {"ß", "ß", true},
        {"STRAßE", "straße", true},
        {"straße", "STRASSE", false},  // ß stays ß: nothing changes length
        {"ı", "I", false},             // dotless i is not I
        {"i", "İ", false},
        {"a", "b", false},

        // ? is one code point, whatever its bytes.
        {"?.txt", "ä.txt", true},
        {"??.txt", "ä.txt", false},
        {"日?.txt", "日本.txt", true},
        {"?", "\xF0\x9F\x98\x80", true},
        {"?x", "\xF0\x9F\x98\x80x", true},
        // A byte outside UTF-8 is one character too, equal only to itself.
        {"?", "\xFF", true},
        {"\xFF", "\xFE", false},
        {"a\xC3", "A\xC3", true},

        // *.* is every name; the dot is otherwise a character like any other.
        {"*.*", "README", true},
        {"*.*", "", true},
        {"*.*", "a.b.c", true},
        {"*.", "a", false},
        {"a.*", "a", false},
        {"?.txt", ".txt", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MatchesPattern(row.Pattern, row.Name), row.Matches)
            << "pattern '" << row.Pattern << "', name '" << row.Name << "'";
    }
}

// A matcher that tries every way to share a name among the stars takes longer than the test
// run for these; the greedy one takes about pattern length times name length steps.
TEST(MatchesPattern, ManyStarsAgainstLongNamesInLittleTime) {
    const std::string as(20000, 'a');
    std::string stars;
    for (int i = 0; i < 30; ++i) stars += "*a";
    EXPECT_FALSE(MatchesPattern(stars + "*b", as));
    EXPECT_TRUE(MatchesPattern(stars + "*b", as + "b"));
    EXPECT_FALSE(MatchesPattern("*" + std::string(40, 'a') + "b", as));
    EXPECT_TRUE(MatchesPattern("*" + std::string(40, 'a') + "b", as + "b"));
    EXPECT_FALSE(MatchesPattern(stars + "?" + stars, std::string(60, 'a')));
    EXPECT_TRUE(MatchesPattern(stars + "?" + stars, std::string(61, 'a')));
}

TEST(HasWildcards, OnlyInTheLastComponent) {
    const struct {
        const char* Operand;
        bool Has;
    } rows[] = {
        {"*.txt", true},
        {"a?", true},
        {"plain.txt", false},
        {"", false},
        {"sub\\*.txt", true},
        {"sub/a?.txt", true},
        {"s*b\\a.txt", false},
        {"a?b/c", false},
        {"sub\\", false},
        {"C:*.txt", true},
        {"C:\\", false},
        {"\\\\?\\C:\\dir\\a.txt", false},
        {"\\\\?\\C:\\dir\\*.txt", true},
        {"\\\\?\\", false},
        {"\\\\?\\UNC\\server\\share\\file", false},
    };
    for (const auto& row : rows) EXPECT_EQ(HasWildcards(row.Operand), row.Has) << row.Operand;
}

TEST(NameLess, CaseFoldedThenByBytes) {
    // In order; raw bytes would put B and Z before a, and É before a.
    const std::vector<std::string> names = {
        "",
        ".profile",
        "1",
        "A",
        "a",
        "a.txt",
        "A1",
        "b",
        "B.TXT",
        "b.txt",
        "Z",
        "É",
        "é",
        "Ω",
        "ω",
        "Я",
        "я",
        "日本",
        "\xF0\x9F\x98\x80",
        "\xFF",
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(NameLess(names[i], names[i])) << names[i];
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_TRUE(NameLess(names[i], names[j])) << names[i] << " < " << names[j];
            EXPECT_FALSE(NameLess(names[j], names[i])) << names[j] << " < " << names[i];
        }
    }
}

/* ---------------------------------------------------------------------------------------- */
/* Expanding wildcards                                                                       */
/* ---------------------------------------------------------------------------------------- */

// A file system of folders and their file names; what is asked of it is recorded.
class ExpandOperandsTest : public ::testing::Test {
protected:
    std::map<std::string, std::vector<std::string>> Folders;
    std::set<std::string> Existing;  // paths that exist, besides the folders' files
    std::vector<std::string> Listed;

    ExpandedOperands Expand(const std::vector<Argument>& operands) {
        auto list = [this](const std::string& dir, std::vector<std::string>& names) {
            Listed.push_back(dir);
            names = {"partial.txt"};  // what a listing that fails half-way may leave
            auto found = Folders.find(dir);
            if (found == Folders.end()) return false;
            names = found->second;
            return true;
        };
        auto exists = [this](const std::string& path) {
            if (Existing.count(path)) return true;
            for (const auto& folder : Folders) {
                for (const auto& name : folder.second) {
                    if (folder.first + name == path) return true;
                }
            }
            return false;
        };
        return ExpandOperands(operands, list, exists);
    }
};

using Strings = std::vector<std::string>;

TEST_F(ExpandOperandsTest, MatchesReplaceTheirPatternInPlaceInNameOrder) {
    Folders[""] = {"b.txt", "notes.doc", "a.txt", "c.TXT", "A.txt", "Ä.txt"};
    ExpandedOperands got = Expand({{"first", false}, {"*.txt", false}, {"last", false}});
    EXPECT_EQ(got.Operands,
              (Strings{"first", "A.txt", "a.txt", "b.txt", "c.TXT", "Ä.txt", "last"}));
    EXPECT_TRUE(got.Unmatched.empty());
}

TEST_F(ExpandOperandsTest, TheDirectoryPartIsKeptAsTyped) {
    Folders["Sub\\"] = {"x.txt", "y.doc"};
    Folders["sub/deeper/"] = {"z.txt"};
    Folders["C:"] = {"c.txt"};
    Folders["\\"] = {"root.txt"};
    Folders["..\\"] = {"up.txt"};
    Folders["\\\\server\\share\\"] = {"s.txt"};
    ExpandedOperands got = Expand({{"Sub\\*.TXT", false},
                                   {"sub/deeper/?.txt", false},
                                   {"C:*", false},
                                   {"\\*.txt", false},
                                   {"..\\u*", false},
                                   {"\\\\server\\share\\*", false}});
    EXPECT_EQ(got.Operands, (Strings{"Sub\\x.txt", "sub/deeper/z.txt", "C:c.txt", "\\root.txt",
                                     "..\\up.txt", "\\\\server\\share\\s.txt"}));
    EXPECT_TRUE(got.Unmatched.empty());
}

TEST_F(ExpandOperandsTest, PatternsThatMatchNothingAreReportedNotKept) {
    Folders[""] = {"a.txt"};
    Folders["empty\\"] = {};
    ExpandedOperands got = Expand({{"*.zip", false},
                                   {"a.txt", false},
                                   {"missing\\*.txt", false},
                                   {"empty\\*", false},
                                   {"notthere.txt", false},
                                   {"q*.zip", true}});
    EXPECT_EQ(got.Operands, (Strings{"a.txt", "notthere.txt"}));
    EXPECT_EQ(got.Unmatched, (Strings{"*.zip", "missing\\*.txt", "empty\\*", "q*.zip"}));
}

TEST_F(ExpandOperandsTest, AQuotedOperandThatNamesAFileIsKeptLiterally) {
    Folders[""] = {"what?.txt", "whatX.txt", "star*", "starry"};
    Existing.insert("\\\\?\\C:\\lit*");
    ExpandedOperands got = Expand({{"what?.txt", true},
                                   {"what?.txt", false},
                                   {"star*", true},
                                   {"wh*.txt", true},
                                   {"\\\\?\\C:\\lit*", true}});
    EXPECT_EQ(got.Operands, (Strings{"what?.txt",               // quoted: itself
                                     "what?.txt", "whatX.txt",  // unquoted: expanded
                                     "star*",                   // quoted: itself
                                     "what?.txt", "whatX.txt",  // no such file
                                     "\\\\?\\C:\\lit*"}));
    EXPECT_TRUE(got.Unmatched.empty());
}

TEST_F(ExpandOperandsTest, WildcardsInTheDirectoryPartAreNotExpanded) {
    Folders["sub\\"] = {"a.txt"};
    ExpandedOperands got = Expand({{"s*\\*.txt", false}, {"su?\\a.txt", false}});
    EXPECT_EQ(got.Operands, (Strings{"su?\\a.txt"}));
    EXPECT_EQ(got.Unmatched, (Strings{"s*\\*.txt"}));
    EXPECT_EQ(Listed, (Strings{"s*\\"}));
}

TEST_F(ExpandOperandsTest, SeveralPatternsListEachFolderOnceAndMatchNamesWithADot) {
    Folders[""] = {".profile", "a.txt", "b.doc"};
    Folders["sub\\"] = {"c.txt"};
    ExpandedOperands got = Expand({{"*.txt", false},
                                   {"sub\\*", false},
                                   {"*", false},
                                   {".*", false},
                                   {"sub\\*.txt", false},
                                   {"*.*", false}});
    EXPECT_EQ(got.Operands, (Strings{"a.txt", "sub\\c.txt", ".profile", "a.txt", "b.doc",
                                     ".profile", "sub\\c.txt", ".profile", "a.txt", "b.doc"}));
    EXPECT_EQ(Listed, (Strings{"", "sub\\"}));
}

#ifdef _WIN32
/* ---------------------------------------------------------------------------------------- */
/* Windows                                                                                   */
/* ---------------------------------------------------------------------------------------- */

std::wstring Wide(const std::string& text) {
    std::u16string utf16 = Utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

void MakeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
    CloseHandle(file);
}

// A folder with visible files, one with a dot first, a hidden and a system file, and a
// folder whose name matches like a file's.
class WindowsFolderTest : public ::testing::Test {
protected:
    TempDir Temp;
    std::string Dir = Temp.Path();

    void SetUp() override {
        MakeFile(Dir + "\\a.txt");
        MakeFile(Dir + "\\B.TXT");
        MakeFile(Dir + "\\Zürich 日本.txt");
        MakeFile(Dir + "\\.dot.txt");
        MakeFile(Dir + "\\notes.doc");
        MakeFile(Dir + "\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
        MakeFile(Dir + "\\system.txt", FILE_ATTRIBUTE_SYSTEM);
        ASSERT_TRUE(CreateDirectoryW(Wide(Dir + "\\folder.txt").c_str(), nullptr));
        MakeFile(Dir + "\\folder.txt\\inner.txt");
        ASSERT_TRUE(CreateDirectoryW(Wide(Dir + "\\empty").c_str(), nullptr));
    }

    // Windows lists .dot.txt like any file; Wine gives every name that starts with a dot the
    // hidden attribute (unless its ShowDotFiles setting is on), so there it is not listed.
    bool DotNamesHidden() {
        DWORD attributes = GetFileAttributesW(Wide(Dir + "\\.dot.txt").c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
    }
    Strings WithDotName(Strings names, const std::string& dotName) {
        if (!DotNamesHidden()) names.insert(names.begin(), dotName);
        return names;
    }

    Strings Listing(const std::string& dir, bool& readable) {
        Strings names = {"left over"};
        readable = ListDirectory(dir, names);
        std::sort(names.begin(), names.end(), NameLess);
        return names;
    }
};

TEST_F(WindowsFolderTest, ListsThePlainVisibleFilesInUtf8) {
    const Strings visible =
        WithDotName({"a.txt", "B.TXT", "notes.doc", "Zürich 日本.txt"}, ".dot.txt");
    bool readable = false;
    EXPECT_EQ(Listing(Dir, readable), visible);
    EXPECT_TRUE(readable);
    EXPECT_EQ(Listing(Dir + "\\", readable), visible);
    EXPECT_TRUE(readable);
    EXPECT_EQ(Listing(Dir + "/", readable), visible);
    EXPECT_TRUE(readable);
    EXPECT_EQ(Listing(Dir + "\\folder.txt", readable), Strings{"inner.txt"});
    EXPECT_TRUE(readable);
    EXPECT_EQ(Listing(Dir + "\\empty\\", readable), Strings{});
    EXPECT_TRUE(readable);

    EXPECT_EQ(Listing(Dir + "\\missing\\", readable), Strings{});
    EXPECT_FALSE(readable);
    EXPECT_EQ(Listing(Dir + "\\a.txt\\", readable), Strings{});
    EXPECT_FALSE(readable) << "a file is no folder";
}

TEST_F(WindowsFolderTest, ExpandsAgainstTheRealFolder) {
    ExpandedOperands got = ExpandOperands({{Dir + "\\*.txt", false},
                                           {Dir + "\\*ÜRICH*", false},
                                           {Dir + "\\folder.txt\\*", true},
                                           {Dir + "\\hidden*", false},
                                           {Dir + "\\Zürich 日本.txt", true}},
                                          ListDirectory, FileExists);
    Strings expected = WithDotName({Dir + "\\a.txt", Dir + "\\B.TXT", Dir + "\\Zürich 日本.txt"},
                                   Dir + "\\.dot.txt");
    for (const char* more : {"\\Zürich 日本.txt", "\\folder.txt\\inner.txt", "\\Zürich 日本.txt"}) {
        expected.push_back(Dir + more);
    }
    EXPECT_EQ(got.Operands, expected);
    EXPECT_EQ(got.Unmatched, Strings{Dir + "\\hidden*"});
}

TEST_F(WindowsFolderTest, FileExistsTakesUtf8) {
    EXPECT_TRUE(FileExists(Dir + "\\Zürich 日本.txt"));
    EXPECT_TRUE(FileExists(Dir + "\\ZÜRICH 日本.TXT")) << "the file system ignores case too";
    EXPECT_TRUE(FileExists(Dir + "\\hidden.txt"));
    EXPECT_TRUE(FileExists(Dir + "\\folder.txt"));
    EXPECT_FALSE(FileExists(Dir + "\\Zurich 日本.txt"));
    EXPECT_FALSE(FileExists(Dir + "\\*.txt"));
}

// The child that the next test starts: it writes its arguments, one a line, to the file named
// in YAL_ARGUMENTS_REPORT.
TEST(WindowsArgumentsChild, DISABLED_Report) {
    const char* report = std::getenv("YAL_ARGUMENTS_REPORT");
    ASSERT_NE(report, nullptr);
    std::ofstream out(report, std::ios::binary);
    for (const Argument& a : WindowsArguments()) out << (a.Quoted ? "Q " : "- ") << a.Text << "\n";
}

TEST(WindowsArguments, AreTheProcessCommandLineSplit) {
    TempDir temp;
    const std::string report = temp / "arguments.txt";
    wchar_t exe[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    std::wstring line =
        L"\"" + std::wstring(exe) +
        L"\" --gtest_also_run_disabled_tests --gtest_filter=WindowsArgumentsChild.*"
        L" \"Zürich 日本.txt\" a\\\\\"b c\" *.txt \"\" x\\\"y \"q\"\"q\" \U0001F600";
    ASSERT_TRUE(SetEnvironmentVariableW(L"YAL_ARGUMENTS_REPORT", Wide(report).c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process);
    SetEnvironmentVariableW(L"YAL_ARGUMENTS_REPORT", nullptr);
    ASSERT_TRUE(started) << GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);

    std::ifstream in(report, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string name;
    for (wchar_t* c = exe; *c; ++c) name += static_cast<char>(*c);  // an ASCII build folder
    EXPECT_EQ(text.str(), "Q " + name +
                              "\n"
                              "- --gtest_also_run_disabled_tests\n"
                              "- --gtest_filter=WindowsArgumentsChild.*\n"
                              "Q Zürich 日本.txt\n"
                              "Q a\\b c\n"
                              "- *.txt\n"
                              "Q \n"
                              "- x\"y\n"
                              "Q q\"q\n"
                              "- \xF0\x9F\x98\x80\n");
}
#endif

}  // namespace
