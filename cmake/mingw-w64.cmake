# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW}-windres)

# Only the MinGW sysroot and the folders named in CMAKE_PREFIX_PATH (Qt, GoogleTest, the header-only
# libraries) are searched: never the host's /usr, whose headers are glibc's.
set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Package prefixes given on the command line lie outside the sysroot and are searched as they are;
# the host's own system folders never are.
set(CMAKE_FIND_USE_CMAKE_SYSTEM_PATH OFF)

# The project runs its test programs through Wine (cmake/WineRun.cmake).
