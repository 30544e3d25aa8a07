# q4_check_layer_includes(TARGET FOLDER)
#
# Puts the check of FOLDER's includes against the layer table of
# docs/ARCHITECTURE.md (CheckLayerIncludes.cmake) in front of TARGET: the
# target's sources compile only once the check passed, so an include that
# leaves the layer's roots fails the build of that layer, whatever else is
# built. The check runs again when a file of the folder, the table or the
# check changes.
function(q4_check_layer_includes target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.hpp
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.cc ${CMAKE_SOURCE_DIR}/${folder}/*.cxx
       ${CMAKE_SOURCE_DIR}/${folder}/*.inl)
  set(table ${CMAKE_SOURCE_DIR}/docs/ARCHITECTURE.md)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${folder}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DLAYER=${folder} -DTABLE=${table} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    DEPENDS ${sources} ${table} ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
            ${CMAKE_SOURCE_DIR}/cmake/LayerTable.cmake
    COMMENT "Checking the includes of ${folder}/ against the layer table"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
