// What the shipped programs tell the system about themselves, read back through the calls
// that Explorer's Properties page and the loader use: each program's version information,
// and the launcher's manifest and icon, on both its builds: the 32-bit one that the package
// ships and the 64-bit one that the tests also run.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pe_resources.h"
#include "tests/support/test_files.h"

namespace {

// The project version, as CMakeLists.txt names it ("1.0.0"): the fixed version's four parts,
// those it leaves out 0.
struct Version {
    unsigned Part[4] = {0, 0, 0, 0};
};

Version ProjectVersion() {
    Version version;
    std::istringstream text(YAL_PROJECT_VERSION);
    for (unsigned& part : version.Part) {
        if (!(text >> part)) break;
        if (text.peek() == '.') text.get();
    }
    return version;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// ASCII only: every value read here is.
std::string Narrow(const wchar_t* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length && text[i] != L'\0'; ++i)
        out += static_cast<char>(text[i] < 0x80 ? text[i] : '?');
    return out;
}

// A program's whole version resource, empty when it has none.
std::vector<std::uint8_t> VersionBlock(const std::string& program) {
    const std::wstring name = Wide(program);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoW(name.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// A value of the U.S. English string table, or "(missing)".
std::string StringValue(std::vector<std::uint8_t>& block, const char* name) {
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + Wide(name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr)
        return "(missing)";
    return Narrow(static_cast<const wchar_t*>(value), length);
}

struct Program {
    const char* Path;
    const char* Description;
    const char* FileName;
    const char* InternalName;
    unsigned Machine;
};

const Program Programs[] = {
    {YAL_VANTREL_X86_EXE, "Vantrel, the install launcher", "vantrel.exe", "vantrel",
     pe::MachineX86},
    {YAL_VANTREL_EXE, "Vantrel, the install launcher", "vantrel.exe", "vantrel", pe::MachineX64},
    {YAL_ZANFOLD_EXE, "Zanfold, the packer", "zanfold.exe", "zanfold", pe::MachineX64},
    {YAL_YALPACK_EXE, "yalpack, packs and restores YALLZSS1 files", "yalpack.exe", "yalpack",
     pe::MachineX64},
};

TEST(ProgramImage, EachProgramIsBuiltForItsProcessor) {
    for (const Program& program : Programs)
        EXPECT_EQ(pe::Machine(ReadFile(program.Path)), program.Machine) << program.Path;
}

TEST(ProgramVersion, EachProgramCarriesTheProjectVersionAndItsOwnNames) {
    const Version expected = ProjectVersion();
    const DWORD high = expected.Part[0] << 16 | expected.Part[1];
    const DWORD low = expected.Part[2] << 16 | expected.Part[3];
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.FileName);
        std::vector<std::uint8_t> block = VersionBlock(program.Path);
        if (block.empty()) {
            ADD_FAILURE() << "no version information: " << GetLastError();
            continue;
        }

        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        // Explorer finds the string table through the translation it names.
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
        ASSERT_GE(length, 4u);
        const auto* translation = static_cast<const WORD*>(value);
        EXPECT_EQ(translation[0], 0x409);
        EXPECT_EQ(translation[1], 1200);

        EXPECT_EQ(StringValue(block, "CompanyName"), "The yal developers");
        EXPECT_EQ(StringValue(block, "ProductName"), "yal");
        EXPECT_EQ(StringValue(block, "FileDescription"), program.Description);
        EXPECT_EQ(StringValue(block, "OriginalFilename"), program.FileName);
        EXPECT_EQ(StringValue(block, "InternalName"), program.InternalName);
        EXPECT_EQ(StringValue(block, "FileVersion"), YAL_PROJECT_VERSION);
        EXPECT_EQ(StringValue(block, "ProductVersion"), YAL_PROJECT_VERSION);
        EXPECT_EQ(StringValue(block, "LegalCopyright"),
                  "Copyright (c) 2026 The yal developers; MIT licence");
    }
}

// A manifest that does not parse stops the program before it starts, on Windows with a
// side-by-side error: the loader's own parser must take each.
bool ManifestParses(const char* program) {
    const std::wstring path = Wide(program);
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE made = CreateActCtxW(&context);
    if (made == INVALID_HANDLE_VALUE) return false;
    ReleaseActCtx(made);
    return true;
}

// A program's image, loaded for its resources only; nullptr when it cannot be.
HMODULE LoadForResources(const char* program) {
    return LoadLibraryExW(Wide(program).c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

// The bytes of a resource of a loaded image, empty when the image has none.
std::vector<std::uint8_t> ResourceOf(HMODULE module, const wchar_t* type, const wchar_t* name) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
    if (data == nullptr) return {};
    return std::vector<std::uint8_t>(data, data + SizeofResource(module, found));
}

// The process manifest of a program, read from its image; empty when it has none.
std::string ManifestOf(const char* program) {
    HMODULE module = LoadForResources(program);
    if (module == nullptr) return "";
    const std::vector<std::uint8_t> bytes =
        ResourceOf(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST
    FreeLibrary(module);
    return std::string(bytes.begin(), bytes.end());
}

// yalpack's manifest names itself with a version of its own, which must stay the project's.
TEST(ProgramManifest, YalpacksManifestParsesAndNamesTheProjectVersion) {
    EXPECT_TRUE(ManifestParses(YAL_YALPACK_EXE)) << GetLastError();
    const Version project = ProjectVersion();
    std::ostringstream identity;
    identity << R"(<assemblyIdentity type="win32" name="yalpack" version=")" << project.Part[0]
             << '.' << project.Part[1] << '.' << project.Part[2] << '.' << project.Part[3]
             << R"("/>)";
    EXPECT_NE(ManifestOf(YAL_YALPACK_EXE).find(identity.str()), std::string::npos)
        << identity.str();
}

// The launcher's image, of the build named, loaded for its resources only.
class Launcher : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Module = LoadForResources(GetParam());
        ASSERT_NE(Module, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (Module != nullptr) FreeLibrary(Module);
    }

    std::vector<std::uint8_t> Resource(const wchar_t* type, const wchar_t* name) const {
        return ResourceOf(Module, type, name);
    }

    HMODULE Module = nullptr;
};

TEST_P(Launcher, ItsManifestRunsItAsItsInvokerOnEverySupportedSystem) {
    const std::vector<std::uint8_t> bytes =
        Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, the process's
    ASSERT_FALSE(bytes.empty()) << "no manifest: Windows asks a SETUP.EXE for elevation";
    const std::string manifest(bytes.begin(), bytes.end());
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"),
              std::string::npos)
        << manifest;
    const char* systems[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    for (const char* id : systems)
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
            << id;
    // Its names pass through the "A" calls in the ANSI code page; UTF-8 would change them.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);

    EXPECT_TRUE(ManifestParses(GetParam())) << "the manifest does not parse: " << GetLastError();
}

// The icons of an .ico file, as its directory lists them.
struct IconFileEntry {
    unsigned Width, Height, Colours, Bits;
    Bytes Image;
};

std::vector<IconFileEntry> ReadIconFile(const Bytes& file) {
    auto get = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | file.at(at + i);
        return value;
    };
    std::vector<IconFileEntry> entries;
    const std::size_t count = get(4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::size_t size = get(entry + 8, 4), offset = get(entry + 12, 4);
        entries.push_back({get(entry, 1), get(entry + 1, 1), get(entry + 2, 1), get(entry + 6, 2),
                           Bytes(file.begin() + offset, file.begin() + offset + size)});
    }
    return entries;
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    *reinterpret_cast<LPWSTR*>(first) = IS_INTRESOURCE(name) ? name : nullptr;
    return FALSE;  // the first one is enough
}

// Explorer shows the first icon group of a program file: it must be the launcher's own
// picture (wrapper/vantrel.ico) at both the sizes Explorer's views ask for.
TEST_P(Launcher, ItsFirstIconGroupHoldsItsOwnIconAtBothSizes) {
    LPWSTR first = nullptr;
    EnumResourceNamesW(Module, MAKEINTRESOURCEW(14), TakeFirstName,  // RT_GROUP_ICON
                       reinterpret_cast<LONG_PTR>(&first));
    ASSERT_NE(first, nullptr) << "no icon group with a number: Explorer shows the generic icon";
    const Bytes group = Resource(MAKEINTRESOURCEW(14), first);
    ASSERT_GE(group.size(), 6u);

    const std::vector<IconFileEntry> drawn = ReadIconFile(ReadFile(YAL_VANTREL_ICO));
    const std::size_t count = group[4] | group[5] << 8;
    ASSERT_EQ(count, drawn.size());
    ASSERT_GE(group.size(), 6 + 14 * count);
    bool large = false, small = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = group.data() + 6 + 14 * i;  // GRPICONDIRENTRY
        const unsigned width = entry[0], height = entry[1], colours = entry[2];
        const unsigned bits = entry[6] | entry[7] << 8, id = entry[12] | entry[13] << 8;
        SCOPED_TRACE(::testing::Message()
                     << "image " << i << ": " << width << "x" << height << ", " << bits << " bits");
        EXPECT_EQ(width, drawn[i].Width);
        EXPECT_EQ(height, drawn[i].Height);
        EXPECT_EQ(colours, drawn[i].Colours);
        EXPECT_EQ(bits, drawn[i].Bits);
        EXPECT_TRUE(SameBytes(drawn[i].Image, Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id))));
        large = large || (width == 32 && height == 32);
        small = small || (width == 16 && height == 16);
    }
    EXPECT_TRUE(large) << "no 32x32 image";
    EXPECT_TRUE(small) << "no 16x16 image";
}

INSTANTIATE_TEST_SUITE_P(Builds, Launcher, ::testing::Values(YAL_VANTREL_X86_EXE, YAL_VANTREL_EXE),
                         [](const ::testing::TestParamInfo<const char*>& build) {
                             return build.index == 0 ? "x86" : "x64";
                         });

}  // namespace
