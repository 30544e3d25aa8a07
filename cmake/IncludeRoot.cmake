# q4_include_root(TARGET FOLDER SCOPE)
#
# Gives TARGET an include directory that holds FOLDER of the source tree and
# nothing else, under its own name: `#include "FOLDER/X.h"` works, while a
# folder the target does not link (model/ from storage/, cli/ or ui/ from the
# core) is simply not there and fails to compile. The directory lives in the
# build tree and holds one symbolic link to the source folder, so new files in
# the folder need no CMake change.
function(q4_include_root target folder scope)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()
