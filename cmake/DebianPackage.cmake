# `cpack -G DEB` in a Linux build: one package, q4editor_VERSION_ARCH.deb,
# holding the editor and q4edit with their manual pages, the desktop entry,
# the icons and the saves' file type (the install rules of app/ and cli/),
# and the copyright file and changelog in /usr/share/doc/q4editor. One
# package rather than two: players come for the editor, and q4edit is the
# same core and version beside it, a few hundred kilobytes; a build without
# the editor (-DQ4_BUILD_GUI=OFF) makes the package q4edit alone.
#
# The dependencies come from the binaries (dpkg-shlibdeps, from dpkg-dev).
# The desktop's caches (the file types, the desktop entries' types, the
# icons) are brought up to date by the triggers of shared-mime-info,
# desktop-file-utils and the icon theme, so the package has no maintainer
# scripts.
set(Q4_DEB_NAME q4editor)
if(NOT TARGET q4editor)
  set(Q4_DEB_NAME q4edit)
endif()
set(Q4_DEB_DOC ${CMAKE_INSTALL_DATADIR}/doc/${Q4_DEB_NAME})
if(Q4_DEB_NAME STREQUAL q4editor)
  set(Q4_DEB_DOC ${Q4_DOC_DIR})
endif()

# The changelog's latest entry names the version that the package carries.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog Q4_DEB_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT Q4_DEB_CHANGELOG_TOP MATCHES "^q4editor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with \"${Q4_DEB_CHANGELOG_TOP}\": "
                      "give version ${PROJECT_VERSION} an entry there first")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Gzipped.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog COPYONLY)
q4_gzipped(q4_deb_changelog ${CMAKE_BINARY_DIR}/debian/changelog)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${Q4_DEB_DOC})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${Q4_DEB_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${Q4_DEB_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Q4 Editor authors <authors@q4editor.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Quellmark IV saved games")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TARGET q4editor)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "The desktop editor q4editor opens a saved game of the strategy game\n"
      "Quellmark IV, shows its general information, finds a hero by name and\n"
      "changes the hero's level, experience, class, spell points, skills and\n"
      "known spells, keeping the replaced save as a backup. Saves (*.q4s) open\n"
      "in it by a double click.\n"
      "\n"
      "The command-line tool q4edit reads and changes the same saves in scripts:\n"
      "it lists and prints heroes, sets their fields, applies a file of edits\n"
      "to many heroes at once and shows what differs between two saves.")
else()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line editor for Quellmark IV saved games")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "The tool q4edit reads and changes the saved games of the strategy game\n"
      "Quellmark IV in scripts: it lists and prints heroes, sets their fields,\n"
      "applies a file of edits to many heroes at once and shows what differs\n"
      "between two saves.")
endif()
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
include(CPack)
