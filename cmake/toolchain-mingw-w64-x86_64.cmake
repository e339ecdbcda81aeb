# Cross build for 64-bit Windows with mingw-w64. The -posix compilers carry the threads that
# GoogleTest needs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(yal_mingw_target x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
