// Files for tests: a temporary directory per test, whole-file reads and writes, and a compare
// of byte strings that names the first differing offset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);
Bytes FromHex(const char* hex);  // "07 61 62" -> {0x07, 0x61, 0x62}
std::string ToHex(const Bytes& bytes, std::size_t from = 0, std::size_t count = 32);

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return Dir; }
    std::string operator/(const std::string& name) const;

private:
    std::string Dir;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool Exists(const std::string& path);
std::string TestData(const std::string& name);  // a file of tests/data

// Equal byte strings, or a failure that gives the lengths and the first differing offset.
::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual);

// Deterministic test data.
Bytes RandomBytes(std::size_t size, std::uint32_t seed);
Bytes EnglishLikeText(std::size_t size, std::uint32_t seed);
Bytes LineNumbers(std::size_t count, std::size_t first = 1);  // "000001\n000002\n..."
