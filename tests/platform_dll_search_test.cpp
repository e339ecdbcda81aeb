// The launcher's DLL search: from KeepDllsToTheSystem on, a DLL in the current folder is not
// loaded by its name alone, whether the system has SetDefaultDllDirectories or, as Windows 7
// without update KB2533623 and Vista, lacks it; and system DLLs come from the system folder.
// The cases run in order in one process: each first puts the search back as it was, and shows
// that the planted DLL is found then, so that its check can fail.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/launch/launch_services.h"
#include "tests/support/test_files.h"

namespace {

// A folder that holds yalplanted.dll, made the current folder.
class PlantedFolder {
public:
    PlantedFolder() {
        const std::string dll = Folder.Path() + "\\yalplanted.dll";
        EXPECT_TRUE(CopyFileA(YAL_PLANTED_DLL, dll.c_str(), FALSE)) << GetLastError();
        GetCurrentDirectoryA(MAX_PATH, Before);
        SetCurrentDirectoryA(Folder.Path().c_str());
    }
    ~PlantedFolder() { SetCurrentDirectoryA(Before); }

private:
    TempDir Folder;
    char Before[MAX_PATH] = {};
};

// Whether LoadLibraryA finds yalplanted.dll by its name.
bool FindsPlanted() {
    HMODULE module = LoadLibraryA("yalplanted.dll");
    if (module == nullptr) return false;
    FreeLibrary(module);
    return true;
}

std::string SystemPathOf(const char* dll) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length) + "\\" + dll;
}

std::string FileOf(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

// What the launcher asked SetDllDirectoryW for, through the table; "(none)" until it asks.
std::wstring DllDirectoryAsked = L"(none)";

BOOL WINAPI RecordSetDllDirectory(LPCWSTR path) {
    DllDirectoryAsked = path != nullptr ? path : L"(null)";
    return SetDllDirectoryW(path);
}

// As Windows 7 without update KB2533623 and Vista answer.
FARPROC WINAPI WithoutSetDefaultDllDirectories(LPCSTR name) {
    if (std::strcmp(name, "SetDefaultDllDirectories") == 0) return nullptr;
    if (std::strcmp(name, "SetDllDirectoryW") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(RecordSetDllDirectory));
    return HostLaunch.KernelFunction(name);
}

// Windows then leaves the current folder out of the search: Wine does not, so this case checks
// that the launcher asked for it, and that system DLLs are loaded by their whole path.
TEST(DllSearch, WithoutSetDefaultDllDirectoriesTheCurrentFolderIsAskedOut) {
    PlantedFolder planted;
    SetDllDirectoryW(nullptr);
    ASSERT_TRUE(FindsPlanted()) << "the search does not look in the current folder at all";
    Launch.KernelFunction = WithoutSetDefaultDllDirectories;
    EXPECT_FALSE(KeepDllsToTheSystem());
    Launch.KernelFunction = HostLaunch.KernelFunction;
    EXPECT_EQ(DllDirectoryAsked, L"") << "the current folder was not taken out of the search";
    EXPECT_EQ(LoadSystemDll("yalplanted.dll"), nullptr) << "a system DLL was looked for elsewhere";
    HMODULE shell = LoadSystemDll("shell32.dll");
    ASSERT_NE(shell, nullptr) << GetLastError();
    EXPECT_EQ(_stricmp(FileOf(shell).c_str(), SystemPathOf("shell32.dll").c_str()), 0)
        << FileOf(shell);
    SetDllDirectoryW(nullptr);
}

// Last: the system's default search can't be put back once it is set.
TEST(DllSearch, WithSetDefaultDllDirectoriesOnlyTheSystemFolderIsSearched) {
    PlantedFolder planted;
    SetDllDirectoryW(nullptr);
    ASSERT_TRUE(FindsPlanted());
    if (HostLaunch.KernelFunction("SetDefaultDllDirectories") == nullptr)
        GTEST_SKIP() << "this system lacks SetDefaultDllDirectories";
    EXPECT_TRUE(KeepDllsToTheSystem());
    EXPECT_FALSE(FindsPlanted()) << "a DLL in the current folder was loaded";
    HMODULE ole = LoadSystemDll("ole32.dll");
    ASSERT_NE(ole, nullptr) << GetLastError();
    EXPECT_EQ(_stricmp(FileOf(ole).c_str(), SystemPathOf("ole32.dll").c_str()), 0) << FileOf(ole);
}

}  // namespace
