# cmake -DROOT=<source tree> -P CheckLayerIncludes.cmake
#
# The include roots (IncludeRoot.cmake) keep each layer from naming a folder
# it does not link, but two ways around them compile anyway: a path relative
# to the file ("../model/X.h") and the system include folder, where the
# headers of CLI11, nlohmann/json and Qt lie for every target. This check
# fails on both in the core: storage/ and model/ include only their own
# layers by root-relative names, and standard, zlib or ISA-L headers.
set(failures "")
foreach(layer storage model)
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      set(bad "")
      if(line MATCHES "\"\\.\\./|\"\\./")
        set(bad "a path relative to the file")
      elseif(line MATCHES "<(CLI|nlohmann)/|<Q[A-Za-z]*>|<Qt")
        set(bad "a header the core does not use")
      elseif(line MATCHES "\"(cli|ui|app|fixtures|tests)/")
        set(bad "a layer above the core")
      elseif(layer STREQUAL "storage" AND line MATCHES "\"model/")
        set(bad "the model from storage")
      endif()
      if(bad)
        file(RELATIVE_PATH name ${ROOT} ${source})
        string(APPEND failures "${name}: ${line} (${bad})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes that break the layers:\n${failures}")
endif()
