# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# PICTORA_MINGW_ROOTS: the prefixes of the libraries built for Windows (Qt and the others), so that
# they are found there and the host's are not.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PICTORA_MINGW_ROOTS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PICTORA_MINGW_ROOTS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the cross-built tests through wine when it is there.
find_program(PICTORA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PICTORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PICTORA_WINE})
endif()
