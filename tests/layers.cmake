# Reads the #include "folder/..." lines of every product source under ROOT and fails when one
# points against the layer order: tools -> shell and texture (texout's and texin's framed console;
# the texture library of every other front end) -> convert (and the subsystems beside it, the
# gallery's page in webpage/ and the colour reducer) -> tileorder -> formats -> platform. The
# tile order builds on the image model of formats/image.h (bytes per pixel). A folder may include
# from its own folder and from lower layers only; folders of one layer (the tools; shell and
# texture; convert and its neighbours) do not include one another. convert/internal/ holds the
# conversion's records, which only convert/ itself includes: a front end reads convert/convert.h.
#   cmake -DROOT=<source folder> -P layers.cmake
# A new product folder takes its place in the table below; until then the check names it.
set(layer_tools 6)
set(layer_shell 5)
set(layer_texture 5)
set(layer_convert 4)
set(layer_webpage 4)
set(layer_quantize 4)
set(layer_tileorder 3)
set(layer_formats 2)
set(layer_platform 1)

# The folder that a path inside ROOT belongs to: tools/<tool> for the tools, else its first part.
function(owner_of relative out)
  if(relative MATCHES "^tools/([^/]+)/")
    set(${out} "tools/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(layer_of folder out)
  string(REGEX REPLACE "^tools/.*" "tools" base "${folder}")
  if(DEFINED layer_${base})
    set(${out} ${layer_${base}} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Every C++ file of the product: all folders but those of the tests, benchmarks, fuzzers,
# examples and builds (which are never walked: a wine prefix alone holds thousands of files).
file(GLOB folders RELATIVE ${ROOT} LIST_DIRECTORIES true ${ROOT}/*)
list(FILTER folders EXCLUDE REGEX "^(tests|bench|fuzz|examples|cmake|build.*|[.].*)$")
set(sources "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${ROOT}/${folder})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
    list(APPEND sources ${found})
  endif()
endforeach()
set(faults "")
foreach(source IN LISTS sources)
  owner_of(${source} from)
  layer_of(${from} from_layer)
  if(from_layer STREQUAL "")
    list(APPEND faults "${source}: in a folder the layer table lacks")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    owner_of(${target} to)
    if(target MATCHES "^convert/internal/" AND NOT from STREQUAL "convert")
      list(APPEND faults "${source}: includes ${target}, which only convert/ includes")
      continue()
    endif()
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    layer_of(${to} to_layer)
    if(to_layer STREQUAL "")
      list(APPEND faults "${source}: includes ${target} from a folder the layer table lacks")
    elseif(NOT to_layer LESS from_layer)
      list(APPEND faults "${source}: ${from} includes ${target} from ${to}, which is not below it")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the layer order:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "Includes of ${count} files follow the layer order")
