// The launcher's program start over Win32.
#include <cstring>

#include "platform/launch/launch_services.h"

namespace {

// Whether LoadLibraryExA takes LOAD_LIBRARY_SEARCH_SYSTEM32: set by KeepDllsToTheSystem, on
// the launcher's one thread before it loads any DLL.
bool SearchFlags = false;

FARPROC WINAPI HostKernelFunction(LPCSTR name) {
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

// A function's address as the call it is.
template <typename Function>
Function AsCall(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// A function of a system DLL, loaded from the system folder only: a DLL of the same name
// beside the launcher (in a download folder, say) is never loaded instead.
template <typename Function>
Function SystemFunction(const char* dll, const char* name) {
    HMODULE module = LoadSystemDll(dll);
    if (module == nullptr) return nullptr;
    return AsCall<Function>(GetProcAddress(module, name));
}

BOOL WINAPI HostShellExecuteEx(SHELLEXECUTEINFOA* info) {
    using CoInitializeExCall = HRESULT(WINAPI*)(LPVOID, DWORD);
    using ShellExecuteExCall = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
    // The shell may hand the request to extensions that need COM on this thread.
    if (auto initialize = SystemFunction<CoInitializeExCall>("ole32.dll", "CoInitializeEx"))
        initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto shellExecuteEx = SystemFunction<ShellExecuteExCall>("shell32.dll", "ShellExecuteExA");
    if (shellExecuteEx == nullptr) return FALSE;
    return shellExecuteEx(info);
}

}  // namespace

// constexpr: see the invariant of Launch.
constexpr LaunchServices HostLaunch = {CreateProcessA, HostShellExecuteEx, HostKernelFunction};

LaunchServices Launch = HostLaunch;

bool KeepDllsToTheSystem() {
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryCall = BOOL(WINAPI*)(LPCWSTR);
    const auto setDefault =
        AsCall<SetDefaultDllDirectoriesCall>(Launch.KernelFunction("SetDefaultDllDirectories"));
    SearchFlags = setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!SearchFlags) {
        if (const auto setDirectory =
                AsCall<SetDllDirectoryCall>(Launch.KernelFunction("SetDllDirectoryW")))
            setDirectory(L"");
    }
    return SearchFlags;
}

HMODULE LoadSystemDll(const char* name) {
    if (SearchFlags) return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + std::strlen(name) >= MAX_PATH) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    path[length] = '\\';
    std::strcpy(path + length + 1, name);
    return LoadLibraryA(path);
}
