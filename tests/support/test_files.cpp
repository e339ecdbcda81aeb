/*
 * Gives tests scratch directories, whole-file access and generated input. Paths travel as strings:
 * a TempDir joined with / yields what WriteFile, ReadFile and Exists take. A file that can't be
 * read or written is recorded as a nonfatal test failure, so the calling test goes on, while
 * SameBytes hands its result back for the caller to assert. The generators share no state; their
 * arguments alone fix the bytes, so a test can build the same input again.
 */
#include "tests/support/test_files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifndef YAL_TEST_DATA
#error "YAL_TEST_DATA names the tests/data folder"
#endif

namespace fs = std::filesystem;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Any character that is no hex digit separates bytes, and two digits end a byte by themselves, so
// "076162" gives the same bytes as "07 61 62", and "7 a" gives {0x07, 0x0A}.
Bytes FromHex(const char* hex) {
    Bytes bytes;
    unsigned value = 0;
    int digits = 0;
    // The terminating NUL goes through the body too, as a separator, so that a single last digit
    // is still stored; only then does the loop end.
    for (const char* p = hex;; ++p) {
        char c = *p;
        bool isDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (isDigit) {
            // Setting bit 0x20 turns an upper-case letter into its lower-case one: 'F' becomes
            // 'f', and 'f' - 'a' + 10 is 15.
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            ++digits;
        }
        if ((!isDigit || digits == 2) && digits > 0) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
        if (c == '\0') break;
    }
    return bytes;
}

std::string ToHex(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::string text;
    // Two digits, a space and the NUL.
    char cell[4];
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
        text += cell;
    }
    return text;
}

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("yal-test-" + std::to_string(random()) +
                                                          "-" + std::to_string(serial++));
        std::error_code error;
        // True only when this call made the directory, so one that already exists is never taken
        // over; another name is tried instead.
        if (fs::create_directory(candidate, error)) {
            Dir = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // A test may have taken rights away. The top directory gets them back first, because it must
    // be readable to be listed, and each entry gets them before the iterator descends into it.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto& entry : fs::recursive_directory_iterator(Dir, error))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(Dir, error);
}

std::string TempDir::operator/(const std::string& name) const {
    return (fs::path(Dir) / name).string();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check reports it as well as a
    // failed write.
    if (!out) ADD_FAILURE() << "can't write " << path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "can't read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    std::error_code error;
    // The status is that of the path itself, not of a link's target, so a dangling symbolic link
    // counts as existing.
    return fs::exists(fs::symlink_status(path, error));
}

std::string TestData(const std::string& name) { return std::string(YAL_TEST_DATA) + "/" + name; }

::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    std::size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at]) ++at;
    // When one string is a prefix of the other, at stops at the shorter length, and that is the
    // offset reported.
    if (at == common && expected.size() == actual.size()) return ::testing::AssertionSuccess();
    // Up to eight equal bytes are shown before the difference: one at offset 20 prints offsets 12
    // to 35 of both strings.
    std::size_t from = at > 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << actual.size()
           << "; first difference at offset " << at << "\n  expected from " << from << ": "
           << ToHex(expected, from, 24) << "\n  actual   from " << from << ": "
           << ToHex(actual, from, 24);
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    // The standard fixes this engine's sequence, but not that of its distributions, so the raw
    // output is used to get the same bytes with every library.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes EnglishLikeText(std::size_t size, std::uint32_t seed) {
    static const char* const Words[] = {
        "the",   "of",     "and",    "to",      "in",      "a",      "is",    "that",   "for",
        "it",    "as",     "was",    "with",    "be",      "by",     "on",    "not",    "he",
        "this",  "are",    "or",     "his",     "from",    "at",     "which", "but",    "have",
        "an",    "had",    "they",   "you",     "were",    "their",  "one",   "all",    "we",
        "can",   "her",    "has",    "there",   "been",    "if",     "more",  "when",   "will",
        "would", "who",    "so",     "no",      "packer",  "window", "file",  "drive",  "directory",
        "ring",  "string", "source", "install", "program", "system", "time",  "people", "water"};
    std::mt19937 random(seed);
    Bytes text;
    text.reserve(size);
    unsigned wordsInLine = 0;
    bool sentenceStart = true;
    while (text.size() < size) {
        std::string word = Words[random() % (sizeof Words / sizeof Words[0])];
        // Relies on every word in the table starting with a lower-case ASCII letter.
        if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        // Decides both this word's full stop and the next word's capital. The comma is drawn only
        // when there is no full stop, so another draw, or another order of them, changes the text
        // of every seed.
        sentenceStart = random() % 12 == 0;
        if (sentenceStart)
            word += '.';
        else if (random() % 15 == 0)
            word += ',';
        for (char c : word) text.push_back(static_cast<std::uint8_t>(c));
        if (++wordsInLine == 11) {
            text.push_back('\r');
            text.push_back('\n');
            wordsInLine = 0;
        } else {
            text.push_back(' ');
        }
    }
    // The last word usually overshoots; the cut may fall inside a word or between CR and LF.
    text.resize(size);
    return text;
}

// A line is seven bytes up to 999999, so line n of a text that starts at 1 begins at offset 7 * (n
// - 1); larger numbers make longer lines.
Bytes LineNumbers(std::size_t count, std::size_t first) {
    Bytes text;
    char line[32];
    for (std::size_t i = first; i < first + count; ++i) {
        std::snprintf(line, sizeof line, "%06zu\n", i);
        for (char* p = line; *p; ++p) text.push_back(static_cast<std::uint8_t>(*p));
    }
    return text;
}
