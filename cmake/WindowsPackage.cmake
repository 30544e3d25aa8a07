# `cpack` in a Windows build: the programs (statically linked, so they run on
# their own), the README and the licence texts of everything linked into
# them, taken from the Debian packages the cross-build uses. Always a ZIP;
# with the editor also an installer (NSIS, with makensis from Debian's nsis).
set(Q4_LICENCE_TEXTS
    "zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"
    "CLI11=/usr/share/doc/libcli11-dev/copyright"
    "nlohmann-json=/usr/share/doc/nlohmann-json3-dev/copyright"
    "mingw-w64-runtime-and-winpthreads=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
    "gcc-runtime-libstdc++-libgcc=/usr/share/doc/gcc-mingw-w64-base/copyright")
if(Q4_DEFLATE_ENGINE STREQUAL "ISAL")
  # Built from the source package of the host's libisal-dev, whose copyright
  # file it is.
  list(APPEND Q4_LICENCE_TEXTS "ISA-L=/usr/share/doc/libisal-dev/copyright")
endif()
if(TARGET q4editor)
  # The Windows Qt is built from the source package of the host's Qt, whose
  # copyright file covers qt6-base with its bundled libraries; it refers to
  # the full LGPL and GPL texts.
  list(APPEND Q4_LICENCE_TEXTS
       "Qt-qt6-base=/usr/share/doc/libqt6core6/copyright"
       "LGPL-3=/usr/share/common-licenses/LGPL-3"
       "GPL-3=/usr/share/common-licenses/GPL-3")
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/nsis/NOTICE.txt DESTINATION .)
endif()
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
# The publisher and web address of the installer's uninstall entry.
set(CPACK_PACKAGE_VENDOR "The Q4 Editor authors")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://q4editor.example.org/")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
if(TARGET q4editor)
  set(CPACK_PACKAGE_NAME q4editor)
  find_program(Q4_MAKENSIS makensis)
  if(Q4_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_EXECUTABLE ${Q4_MAKENSIS})
    # The project's own installer script (cmake/nsis/NSIS.template.in): the
    # choice of current user or all users, the Start menu entry and the
    # association, which CMake's own template does not offer.
    list(PREPEND CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
    set(CPACK_Q4_EDITOR_ICON ${PROJECT_SOURCE_DIR}/app/q4editor.ico)
    set(CPACK_Q4_INSTALLER_NOTICE ${CMAKE_CURRENT_LIST_DIR}/nsis/NOTICE.txt)
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/nsis/PackageOptions.cmake)
  endif()
endif()
include(CPack)
