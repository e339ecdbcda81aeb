# Cross build for 32-bit x86 Windows with mingw-w64: the launcher only, which must run on every
# Windows that runs installers (32-bit x86, x64, and ARM64 through its x86 emulation).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(yal_mingw_target i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
