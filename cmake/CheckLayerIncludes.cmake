# cmake -DROOT=<source tree> -DLAYER=<folder> -DTABLE=<docs/ARCHITECTURE.md>
#       [-DSTAMP=<file>] -P CheckLayerIncludes.cmake
#
# The build step in front of every layer's target (q4_check_layer_includes):
# fails when an include of the layer's folder leaves the roots that the layer
# table gives it (LayerTable.cmake says what counts). The include roots
# (IncludeRoot.cmake) already keep a layer from naming a folder it does not
# link, but a path that climbs ("../model/X.h", "storage/../model/X.h"
# through the root's link, <../model/model/X.h> through the include
# directory's parent) and the system folder, where the libraries' headers lie
# for every target, would get around them. STAMP is touched when the layer
# passes, so the step runs again only when a file of the layer or the table
# changes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake)

q4_read_layer_tables(${TABLE})
q4_layer_include_failures(${ROOT} ${LAYER} failures)
if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "Includes that leave the roots of ${LAYER}/ (the layer table of ${TABLE}):\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
