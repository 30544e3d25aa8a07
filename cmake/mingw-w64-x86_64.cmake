# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs are linked statically, so q4edit.exe runs on its own. Tests run
# under Wine (the emulator below) through ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(Q4_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${Q4_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Q4_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${Q4_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only (zlib from libz-mingw-w64-dev);
# programs that run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${Q4_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static zlib, not its import library.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(Q4_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(Q4_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${Q4_WINE})
endif()
