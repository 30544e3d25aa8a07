# cmake -DROOT=<source tree> -DWORK=<scratch folder> -P layer_includes_test.cmake
#
# Runs the build step that guards each layer's includes (cmake/CheckLayerIncludes.cmake)
# the way the build runs it: on the real tree, where every layer passes; on a
# small tree per layer holding the forms the layer may use, which passes too;
# and on a tree per layer and bad form, holding that one include, where the
# step must fail and name the file. The layers, the folders each may not
# use and the libraries come from the layer table, so a new row is tested
# without a change here.
cmake_minimum_required(VERSION 3.25)
include(${ROOT}/cmake/LayerTable.cmake)
set(table ${ROOT}/docs/ARCHITECTURE.md)
q4_read_layer_tables(${table})

set(problems "")
set(runs 0)

# Runs the step for layer on tree; expect is PASS or FAIL.
function(check tree layer expect what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DLAYER=${layer} -DTABLE=${table}
                          -P ${ROOT}/cmake/CheckLayerIncludes.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  math(EXPR count "${runs} + 1")
  set(runs ${count} PARENT_SCOPE)
  if(expect STREQUAL "PASS" AND NOT result EQUAL 0)
    set(problems "${problems}${layer}/, ${what}: refused\n${output}\n" PARENT_SCOPE)
  elseif(expect STREQUAL "FAIL" AND (result EQUAL 0 OR NOT output MATCHES "${layer}/Probe.cpp"))
    set(problems "${problems}${layer}/, ${what}: not refused\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()

# A tree with the layer's folder holding Probe.cpp with these lines.
function(make_tree tree layer lines)
  file(REMOVE_RECURSE ${tree})
  foreach(folder IN LISTS Q4_LAYERS)
    file(MAKE_DIRECTORY ${tree}/${folder})
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${tree}/${layer}/Probe.cpp "${text}\n")
endfunction()

# A header name that begins with a library's prefix ("<CLI/" gives <CLI/X.h>).
function(header_from prefix out)
  if(prefix MATCHES "[>\"]$")
    set(${out} "${prefix}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}X.h>" PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
foreach(layer IN LISTS Q4_LAYERS)
  check(${ROOT} ${layer} PASS "the source tree")

  q4_layer_roots(${layer} roots)
  set(good "#include \"${layer}/X.h\"" "#include <vector>" "  #  include <unistd.h>")
  foreach(root IN LISTS roots)
    list(APPEND good "#include \"${root}/Y.h\"")
  endforeach()
  set(unused "")
  foreach(i RANGE 1 ${Q4_LIBRARY_COUNT})
    q4_layer_uses_library(${layer} ${i} uses)
    list(GET Q4_LIBRARY_${i}_HEADERS 0 prefix)
    header_from("${prefix}" header)
    if(uses)
      list(APPEND good "#include ${header}")
    elseif(NOT unused)
      set(unused "${header}")
    endif()
  endforeach()
  make_tree(${WORK}/${layer}-good ${layer} "${good}")
  check(${WORK}/${layer}-good ${layer} PASS "what its row allows")

  # A folder of the table this layer may not use.
  set(foreign "")
  foreach(folder IN LISTS Q4_LAYERS)
    if(NOT folder IN_LIST roots AND NOT foreign)
      set(foreign ${folder})
    endif()
  endforeach()
  set(bad
      "#include \"${foreign}/X.h\""
      "#include \"../${foreign}/X.h\""
      "  #  include\"../${foreign}/X.h\""
      "#include \"${layer}/../${foreign}/X.h\""
      "#include <../${foreign}/${foreign}/X.h>"
      "#include <${foreign}/X.h>"
      "#include \"./X.h\""
      "#include \"X.h\""
      "#include \"${ROOT}/${foreign}/X.h\""
      "#include \"..\\${foreign}\\X.h\""
      "#include FOREIGN_HEADER"
      "#include \\\n\"${foreign}/X.h\""
      "#/* */include \"${foreign}/X.h\""
      "%:include \"${foreign}/X.h\""
      "#import \"${foreign}/X.h\"")
  if(unused)
    list(APPEND bad "#include ${unused}")
  endif()
  # A header that the table keeps inside another layer, by a root this
  # layer has.
  list(LENGTH Q4_INTERNAL_HEADERS internals)
  if(internals GREATER 0)
    foreach(i RANGE 1 ${internals})
      math(EXPR at "${i} - 1")
      list(GET Q4_INTERNAL_HEADERS ${at} header)
      string(REGEX MATCH "^[^/]+" folder "${header}")
      if(folder IN_LIST roots AND NOT layer IN_LIST Q4_INTERNAL_${i}_LAYERS)
        list(APPEND bad "#include \"${header}\"")
        break()
      endif()
    endforeach()
  endif()
  set(n 0)
  foreach(line IN LISTS bad)
    math(EXPR n "${n} + 1")
    make_tree(${WORK}/${layer}-bad${n} ${layer} "#include <vector>;${line}")
    check(${WORK}/${layer}-bad${n} ${layer} FAIL "${line}")
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})

if(problems)
  message(FATAL_ERROR "The layer step let these through or refused these:\n${problems}")
endif()
message(STATUS "${runs} runs of the layer step, each as expected")
