# Cross-building for 64-bit Windows with Debian's mingw-w64 compiler, the
# variant with posix threads (g++-mingw-w64-x86-64-posix): std::thread and
# std::mutex need it. The -posix compiler names are called directly, so the
# machine's update-alternatives choice does not matter.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNOK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNOK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNOK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNOK_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VARNOK_MINGW_TRIPLET}-gcc-ar-posix)
set(CMAKE_RANLIB ${VARNOK_MINGW_TRIPLET}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNOK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine on Linux; ctest puts this in front of them.
find_program(VARNOK_WINE wine)
if(VARNOK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNOK_WINE})
endif()
