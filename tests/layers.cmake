# Reads the #include "folder/..." lines of every source under ROOT and fails when one points
# against the layer order: tools -> shell and texture (texout's and texin's framed console; the
# texture library of every other front end) -> convert (and the subsystems beside it, the
# gallery's page in webpage/, the colour reducer and the history of replaced files) -> tileorder
# -> formats -> platform. The tile order builds on the image model of formats/image.h (bytes per
# pixel). A folder may include from its own folder and from lower layers only; folders of one
# layer (the tools; shell and texture; convert and its neighbours) do not include one another.
#
# Two kinds of header are kept to fewer readers still:
# - an internal header (convert/internal/, quantize/internal.h, platform's *_system.h, *_linux.h
#   and *_windows.h) only from its own folder; the tests, fuzzers and benchmarks, which may
#   include any other header, include only those internal headers the library gives them to test
#   its kernels with (kTestHeaders below), so that none reaches inside by accident;
# - the console and the stop on signals (platform/console.h, stop.h, watch.h) only from the shell,
#   the tools and platform/ itself: a front end built on the library carries neither (the link
#   side of this rule: tests/links.cmake).
#   cmake -DROOT=<source folder> -P layers.cmake
# A new product folder takes its place in the table below; until then the check names it.
cmake_minimum_required(VERSION 3.25)
set(layer_tools 6)
set(layer_shell 5)
set(layer_texture 5)
set(layer_convert 4)
set(layer_webpage 4)
set(layer_quantize 4)
set(layer_history 4)
set(layer_tileorder 3)
set(layer_formats 2)
set(layer_platform 1)
# The folders of the programs that test the product, which stand above every layer.
set(user_folders tests fuzz bench)
# The internal headers that the tests, fuzzers and benchmarks may include: the palette builder
# and the reducer's stages, which they check and measure on their own.
set(test_headers convert/internal/palette.h quantize/internal.h)
set(front_end_headers platform/console.h platform/stop.h platform/watch.h)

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

function(is_internal target out)
  if(target MATCHES "^[^/]+/internal/" OR target MATCHES "^[^/]+/internal\\.h$" OR
     target MATCHES "^platform/[^/]*_(system|linux|windows)\\.h$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every C++ file under ROOT but those of the examples, the build scripts and the builds (which are
# never walked: a wine prefix alone holds thousands of files), and the fixture tree of this
# check's own faults.
file(GLOB folders RELATIVE ${ROOT} LIST_DIRECTORIES true ${ROOT}/*)
list(FILTER folders EXCLUDE REGEX "^(examples|cmake|build.*|[.].*)$")
set(sources "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${ROOT}/${folder})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
    list(APPEND sources ${found})
  endif()
endforeach()
list(FILTER sources EXCLUDE REGEX "^tests/layers/")
set(faults "")
foreach(source IN LISTS sources)
  owner_of(${source} from)
  set(user FALSE)
  if(from IN_LIST user_folders)
    set(user TRUE)
  endif()
  layer_of(${from} from_layer)
  if(from_layer STREQUAL "" AND NOT user)
    list(APPEND faults "${source}: in a folder the layer table lacks")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    owner_of(${target} to)
    is_internal(${target} internal)
    if(internal AND NOT to STREQUAL from)
      if(user AND target IN_LIST test_headers)
        continue()
      elseif(user)
        list(APPEND faults
             "${source}: includes ${target}, an internal header the tests may not include")
      else()
        list(APPEND faults "${source}: includes ${target}, which only ${to}/ includes")
      endif()
      continue()
    endif()
    if(user)
      continue()
    endif()
    if(target IN_LIST front_end_headers AND NOT from MATCHES "^(tools/.*|shell|platform)$")
      list(APPEND faults "${source}: includes ${target}, which only the shell and the tools include")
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
