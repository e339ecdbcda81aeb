// The launcher's program start over Win32.
#include "platform/launch/launch_services.h"

namespace {

// A function of a system DLL, loaded from the system folder only: a DLL of the same name
// beside the launcher (in a download folder, say) is never loaded instead.
template <typename Function>
Function SystemFunction(const char* dll, const char* name) {
    HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    FARPROC address = GetProcAddress(module, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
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
constexpr LaunchServices HostLaunch = {CreateProcessA, HostShellExecuteEx};

LaunchServices Launch = HostLaunch;
