# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs are linked statically, so q4edit.exe and q4editor.exe run on their
# own. Tests run under Wine (the emulator below) through ctest. The editor
# needs the static Qt for Windows that scripts/build-qt-windows.sh builds once
# per machine (scripts/setup.sh --windows), and the codec ISA-L for Windows
# (scripts/build-isal-windows.sh, likewise): this file finds both in their
# cache.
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

# Unless var names a folder already, sets it to the folder in which a build
# script (scripts/build-*-windows.sh) keeps its cached build, once complete.
function(q4_cached_windows_build script var)
  if(NOT ${var})
    execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/${script} --print-prefix
                    OUTPUT_VARIABLE cached OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(cached AND EXISTS "${cached}/.complete")
      set(${var} "${cached}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The Windows Qt: the one the build script keeps in its cache, once complete
# (the script names its folder, which follows Qt's version and
# configuration), or another static Qt for mingw-w64 named by
# Q4_QT_WINDOWS_PREFIX. Its tools (moc, rcc, uic) are the host's Qt of the
# same version.
q4_cached_windows_build(build-qt-windows.sh Q4_QT_WINDOWS_PREFIX)
if(Q4_QT_WINDOWS_PREFIX)
  # The prefix goes to the root path and its lib/cmake to the prefix path, as
  # Qt's own toolchain file does (a prefix path equal to a root path would be
  # rerooted into a folder that does not exist).
  list(PREPEND CMAKE_FIND_ROOT_PATH "${Q4_QT_WINDOWS_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${Q4_QT_WINDOWS_PREFIX}/lib/cmake")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  # Test compilations read this file again: they get the folder instead of
  # asking the script once more.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q4_QT_WINDOWS_PREFIX)
endif()

# ISA-L for Windows: the one the build script keeps in its cache, once
# complete, or another static build for mingw-w64 named by
# Q4_ISAL_WINDOWS_PREFIX (with lib/libisal.a and include/isa-l/).
q4_cached_windows_build(build-isal-windows.sh Q4_ISAL_WINDOWS_PREFIX)
if(Q4_ISAL_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${Q4_ISAL_WINDOWS_PREFIX}")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q4_ISAL_WINDOWS_PREFIX)
endif()
