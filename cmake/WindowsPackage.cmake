# `cpack` in a Windows build: a ZIP with q4edit.exe (statically linked, so it
# runs on its own), the README and the licence texts of what is linked into
# it, taken from the Debian packages the cross-build uses.
set(Q4_LICENCE_TEXTS
    "zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"
    "CLI11=/usr/share/doc/libcli11-dev/copyright"
    "nlohmann-json=/usr/share/doc/nlohmann-json3-dev/copyright"
    "mingw-w64-runtime-and-winpthreads=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
    "gcc-runtime-libstdc++-libgcc=/usr/share/doc/gcc-mingw-w64-base/copyright")
foreach(entry ${Q4_LICENCE_TEXTS})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 component)
  list(GET parts 1 file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The licence text of ${component} is missing: ${file}")
  endif()
  install(FILES ${file} DESTINATION licences RENAME "${component}.txt")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME q4edit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
include(CPack)
