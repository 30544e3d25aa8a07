# The header-only libraries q4edit uses: CLI11::CLI11 and
# nlohmann_json::nlohmann_json. Debian's package configs add the host's
# /usr/include, which must never reach a cross-compiler, so a cross-build gets
# an include folder per library that holds that library's headers alone.
function(q4_header_only_package target header_dir)
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER ${target} id)
  find_path(Q4_${id}_HOST_INCLUDE ${header_dir} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/header-only/${id})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${Q4_${id}_HOST_INCLUDE}/${header_dir} ${folder}/${header_dir} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${folder})
endfunction()

if(CMAKE_CROSSCOMPILING)
  q4_header_only_package(CLI11::CLI11 CLI)
  q4_header_only_package(nlohmann_json::nlohmann_json nlohmann)
else()
  if(NOT TARGET CLI11::CLI11)
    find_package(CLI11 CONFIG REQUIRED)
  endif()
  if(NOT TARGET nlohmann_json::nlohmann_json)
    find_package(nlohmann_json 3 CONFIG REQUIRED)
  endif()
endif()
