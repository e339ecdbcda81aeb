// window_probe_host.exe WINDOW REQUEST PATIENCE: asks the probe inside a 32-bit program's
// process for the 64-bit test driver, which cannot load the 32-bit probe (window_probe.h).
// WINDOW is the window's handle as a number; the driver has made the process's answer block,
// and reads the answer from it once this has ended. Exits 0 when the probe answered, 1 when not.
#include <cstdlib>
#include <cstring>

#include "tests/support/window_probe.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc != 4) return 2;
    HWND window = reinterpret_cast<HWND>(std::strtoul(__argv[1], nullptr, 10));
    const WPARAM request = std::strtoul(__argv[2], nullptr, 10);
    const DWORD patience = std::strtoul(__argv[3], nullptr, 10);

    // The probe lies beside this program, of its kind.
    char dll[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, dll, MAX_PATH);
    char* slash = std::strrchr(dll, '\\');
    if (length == 0 || length >= MAX_PATH || slash == nullptr ||
        static_cast<std::size_t>(slash + 1 - dll) + sizeof "window_probe.dll" > MAX_PATH)
        return 2;
    std::strcpy(slash + 1, "window_probe.dll");
    HMODULE module = LoadLibraryA(dll);

    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char name[64];
    probe::BlockName(processId, name);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (module == nullptr || mapping == nullptr) return 2;
    auto* block = static_cast<probe::Block*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(probe::Block)));
    const bool answered =
        block != nullptr &&
        probe::AskThroughHook(window, request, module, probe::HookOf(module), *block, patience);
    if (block != nullptr) UnmapViewOfFile(block);
    CloseHandle(mapping);
    return answered ? 0 : 1;
}
