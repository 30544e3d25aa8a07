# The layer tables of docs/ARCHITECTURE.md ("## Layers"), read as data, and
# the check of one layer's includes against them. Used by the build step of
# every layer (CheckLayerIncludes.cmake) and by its test.
#
# The section holds three tables, told apart by their first cells:
#   | `folder/` | `target` | May use | Holds |   a layer; "May use" names the
#                                               folders (`model/`) and the
#                                               libraries it may include
#   | Library | `<prefix`, ... |                a library: its headers are the
#                                               include names beginning so
#   | `folder/X.h` | `folder/`, ... |           a header only those layers
#                                               may include

# Sets, in the caller's scope: Q4_LAYERS (the folders, without "/"),
# Q4_LAYER_<folder>_USES (its "May use" cell), Q4_LIBRARY_COUNT with
# Q4_LIBRARY_<i>_NAME and Q4_LIBRARY_<i>_HEADERS, and Q4_INTERNAL_HEADERS
# with Q4_INTERNAL_<i>_LAYERS for each.
function(q4_read_layer_tables table)
  file(READ ${table} text)
  # A list element must not hold the list separator, nor brackets, which
  # would keep separators from splitting.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(FIND "${text}" "\n## Layers\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "${table}: no section \"## Layers\"")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(SUBSTRING "${text}" 1 -1 text)
  string(FIND "${text}" "\n## " end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REGEX MATCHALL "\n\\|[^\n]*" rows "${text}")

  set(layers "")
  set(libraries 0)
  set(internals "")
  foreach(row IN LISTS rows)
    string(STRIP "${row}" row)
    if(row MATCHES "^\\| *`([a-z]+)/` *\\| *`[A-Za-z0-9_]+` *\\|([^|]*)\\|")
      list(APPEND layers ${CMAKE_MATCH_1})
      set(Q4_LAYER_${CMAKE_MATCH_1}_USES "${CMAKE_MATCH_2}" PARENT_SCOPE)
    elseif(row MATCHES "^\\| *`([a-z]+/[^`|]+)` *\\|([^|]*)\\|$")
      list(APPEND internals "${CMAKE_MATCH_1}")
      list(LENGTH internals i)
      string(REGEX MATCHALL "`[a-z]+/`" only "${CMAKE_MATCH_2}")
      string(REPLACE "`" "" only "${only}")
      string(REPLACE "/" "" only "${only}")
      set(Q4_INTERNAL_${i}_LAYERS "${only}" PARENT_SCOPE)
    elseif(row MATCHES "^\\| *([^|` ][^|`]*[^|` ]) *\\| *(`[^|]*`) *\\|$")
      math(EXPR libraries "${libraries} + 1")
      set(Q4_LIBRARY_${libraries}_NAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
      string(REGEX MATCHALL "`[^`]+`" headers "${CMAKE_MATCH_2}")
      string(REPLACE "`" "" headers "${headers}")
      set(Q4_LIBRARY_${libraries}_HEADERS "${headers}" PARENT_SCOPE)
    endif()
  endforeach()
  if(NOT layers)
    message(FATAL_ERROR "${table}: the section \"## Layers\" has no layer rows")
  endif()
  set(Q4_LAYERS "${layers}" PARENT_SCOPE)
  set(Q4_LIBRARY_COUNT ${libraries} PARENT_SCOPE)
  set(Q4_INTERNAL_HEADERS "${internals}" PARENT_SCOPE)
endfunction()

# The folders a layer may include from: its own and those its row names.
function(q4_layer_roots layer out)
  string(REGEX MATCHALL "`[a-z]+/`" roots "${Q4_LAYER_${layer}_USES}")
  string(REPLACE "`" "" roots "${roots}")
  string(REPLACE "/" "" roots "${roots}")
  set(${out} ${layer} ${roots} PARENT_SCOPE)
endfunction()

# Whether the layer's row names library i.
function(q4_layer_uses_library layer i out)
  string(FIND "${Q4_LAYER_${layer}_USES}" "${Q4_LIBRARY_${i}_NAME}" at)
  if(at LESS 0)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The library whose headers the spelled include ("<zlib.h>", with its
# delimiters) is one of; 0 for none.
function(q4_library_of spelled out)
  foreach(i RANGE 1 ${Q4_LIBRARY_COUNT})
    foreach(prefix IN LISTS Q4_LIBRARY_${i}_HEADERS)
      string(FIND "${spelled}" "${prefix}" at)
      if(at EQUAL 0)
        set(${out} ${i} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} 0 PARENT_SCOPE)
endfunction()

# A directive that includes a file, in every spelling the compiler takes: the
# "#" or its digraph "%:", blanks or comments around it, include or import.
set(Q4_INCLUDE_DIRECTIVE "^[ \t]*(#|%:)([ \t]|/\\*[^*]*\\*/)*(include|import)")

# Why the include line of a file in layer breaks the tables; empty when it
# does not. projects: the folders that are the project's (a layer or any
# other top-level folder of the tree).
function(q4_include_problem layer line projects out)
  # A name the line does not hold (a macro, a name on the next line) is one
  # the check cannot see, so it fails like a bad one.
  if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)([>\"])")
    set(${out} "an include the check cannot read" PARENT_SCOPE)
    return()
  endif()
  set(open "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(spelled "${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  q4_library_of("${spelled}" library)
  q4_layer_roots(${layer} roots)
  string(REGEX MATCH "^[^/]+" first "${name}")
  set(project FALSE)
  if(name MATCHES "/" AND first IN_LIST projects)
    set(project TRUE)
  endif()
  list(FIND Q4_INTERNAL_HEADERS "${name}" internal)
  math(EXPR internal "${internal} + 1")

  set(why "")
  if(name MATCHES "\\\\")
    set(why "a backslash in the name")
  elseif(name MATCHES "^/" OR name MATCHES "^[A-Za-z]:")
    set(why "an absolute path")
  elseif(name MATCHES "(^|/)\\.\\.?(/|$)")
    set(why "a path that climbs out of its root")
  elseif(library GREATER 0)
    q4_layer_uses_library(${layer} ${library} uses)
    if(NOT uses)
      set(why "a header of ${Q4_LIBRARY_${library}_NAME}, which ${layer}/ does not use")
    endif()
  elseif(project AND NOT first IN_LIST roots)
    set(why "${first}/ is not among the folders ${layer}/ may use")
  elseif(project AND internal GREATER 0 AND NOT layer IN_LIST Q4_INTERNAL_${internal}_LAYERS)
    set(why "a header internal to ${Q4_INTERNAL_${internal}_LAYERS}/")
  elseif(NOT project AND open STREQUAL "\"")
    set(why "a quoted name outside the roots of ${layer}/")
  endif()
  # Anything else in angle brackets is a standard or system header.
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# The includes of the layer's folder under root that break the tables, one
# "file: line (why)" per element of out.
function(q4_layer_include_failures root layer out)
  if(NOT layer IN_LIST Q4_LAYERS)
    message(FATAL_ERROR "${layer}/ has no row in the layer table")
  endif()
  file(GLOB children LIST_DIRECTORIES true ${root}/*)
  set(projects ${Q4_LAYERS})
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child})
      get_filename_component(child ${child} NAME)
      list(APPEND projects ${child})
    endif()
  endforeach()
  file(GLOB_RECURSE sources ${root}/${layer}/*.h ${root}/${layer}/*.hpp ${root}/${layer}/*.cpp
       ${root}/${layer}/*.cc ${root}/${layer}/*.cxx ${root}/${layer}/*.inl)
  set(failures "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "${Q4_INCLUDE_DIRECTIVE}")
    foreach(line IN LISTS includes)
      q4_include_problem(${layer} "${line}" "${projects}" problem)
      if(problem)
        file(RELATIVE_PATH shown ${root} ${source})
        string(STRIP "${line}" line)
        list(APPEND failures "${shown}: ${line} (${problem})")
      endif()
    endforeach()
  endforeach()
  set(${out} "${failures}" PARENT_SCOPE)
endfunction()
