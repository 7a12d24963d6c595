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

# SQLite for Windows, which Debian does not ship: scripts/build-windows-sqlite.sh
# builds a static library outside the clone and prints its folder. Named by
# MORBELT_WINDOWS_SQLITE (in the environment, as CI sets it, or with -D), it is
# what find_package(SQLite3) finds; without it the build has no SQLite.
if(NOT MORBELT_WINDOWS_SQLITE AND NOT "$ENV{MORBELT_WINDOWS_SQLITE}" STREQUAL "")
    set(MORBELT_WINDOWS_SQLITE "$ENV{MORBELT_WINDOWS_SQLITE}")
endif()
if(MORBELT_WINDOWS_SQLITE)
    foreach(file include/sqlite3.h lib/libsqlite3.a)
        if(NOT EXISTS "${MORBELT_WINDOWS_SQLITE}/${file}")
            message(FATAL_ERROR "MORBELT_WINDOWS_SQLITE is ${MORBELT_WINDOWS_SQLITE}, which has no "
                "${file}: set it to the folder that scripts/build-windows-sqlite.sh prints")
        endif()
    endforeach()
    # Set on every configure: a folder of another version or toolchain replaces
    # the one found before.
    set(SQLite3_INCLUDE_DIR "${MORBELT_WINDOWS_SQLITE}/include" CACHE PATH
        "SQLite's header for Windows (from MORBELT_WINDOWS_SQLITE)" FORCE)
    set(SQLite3_LIBRARY "${MORBELT_WINDOWS_SQLITE}/lib/libsqlite3.a" CACHE FILEPATH
        "SQLite's static library for Windows (from MORBELT_WINDOWS_SQLITE)" FORCE)
endif()

# libpq for Windows, likewise: scripts/build-windows-libpq.sh builds a DLL and
# its import library outside the clone and prints its folder, named by
# MORBELT_WINDOWS_LIBPQ; it is what find_package(PostgreSQL) finds, and
# libpq.dll goes beside every program (and into the .zip). Without it the
# Windows programs keep their register in a file only.
if(NOT MORBELT_WINDOWS_LIBPQ AND NOT "$ENV{MORBELT_WINDOWS_LIBPQ}" STREQUAL "")
    set(MORBELT_WINDOWS_LIBPQ "$ENV{MORBELT_WINDOWS_LIBPQ}")
endif()
if(MORBELT_WINDOWS_LIBPQ)
    foreach(file include/libpq-fe.h lib/libpq.dll.a bin/libpq.dll)
        if(NOT EXISTS "${MORBELT_WINDOWS_LIBPQ}/${file}")
            message(FATAL_ERROR "MORBELT_WINDOWS_LIBPQ is ${MORBELT_WINDOWS_LIBPQ}, which has no "
                "${file}: set it to the folder that scripts/build-windows-libpq.sh prints")
        endif()
    endforeach()
    set(PostgreSQL_INCLUDE_DIR "${MORBELT_WINDOWS_LIBPQ}/include" CACHE PATH
        "libpq's headers for Windows (from MORBELT_WINDOWS_LIBPQ)" FORCE)
    set(PostgreSQL_LIBRARY "${MORBELT_WINDOWS_LIBPQ}/lib/libpq.dll.a" CACHE FILEPATH
        "libpq's import library for Windows (from MORBELT_WINDOWS_LIBPQ)" FORCE)
    set(MORBELT_WINDOWS_LIBPQ_DLL "${MORBELT_WINDOWS_LIBPQ}/bin/libpq.dll" CACHE FILEPATH
        "libpq.dll, shipped beside the programs (from MORBELT_WINDOWS_LIBPQ)" FORCE)
endif()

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
