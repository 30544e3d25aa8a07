# The CLI11::CLI11 target (header-only). Debian's CLI11 package config adds
# the host's /usr/include, which must never reach a cross-compiler, so a
# cross-build gets an include folder that holds CLI11's headers alone.
if(TARGET CLI11::CLI11)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  find_path(Q4_CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
  file(CREATE_LINK ${Q4_CLI11_HOST_INCLUDE}/CLI ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 INTERFACE ${CMAKE_BINARY_DIR}/cli11-include)
else()
  find_package(CLI11 CONFIG REQUIRED)
endif()
