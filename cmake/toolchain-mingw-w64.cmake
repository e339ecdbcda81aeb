# What both cross builds with mingw-w64 share; the toolchain file of each names its target
# triplet (yal_mingw_target) and processor first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${yal_mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${yal_mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${yal_mingw_target}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${yal_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
