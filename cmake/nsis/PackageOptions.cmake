# Options of each package generator (CPACK_PROJECT_CONFIG_FILE): the ZIP
# unpacks into a folder of its own; the installer puts the files straight
# into the folder the user chooses.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
