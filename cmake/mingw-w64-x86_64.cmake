# Cross build for 64-bit Windows with Debian's mingw-w64 compilers; the test
# executables run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORBELT_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread flavour gives the full C++ thread library (the win32 one of
# GCC 12 lacks std::mutex); linked statically it needs no extra DLL.
find_program(CMAKE_C_COMPILER NAMES ${MORBELT_MINGW_TRIPLE}-gcc-posix ${MORBELT_MINGW_TRIPLE}-gcc
    REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MORBELT_MINGW_TRIPLE}-g++-posix ${MORBELT_MINGW_TRIPLE}-g++
    REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MORBELT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORBELT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: every .exe runs on its own, under
# wine or on a bare Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine package installs the wine launcher; wine64 alone leaves only
# the loader under /usr/lib/wine.
find_program(MORBELT_WINE NAMES wine wine64
    PATHS /usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine
    NO_CMAKE_FIND_ROOT_PATH)
if(MORBELT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MORBELT_WINE})
endif()
