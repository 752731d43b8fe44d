# Cross-building for 32-bit Windows with Debian's mingw-w64 packages (g++-mingw-w64-i686,
# binutils-mingw-w64-i686). The -posix compilers give the C++ runtime real per-thread identities;
# the default thread model answers the same id on every thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TALVEK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVEK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVEK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVEK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVEK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
