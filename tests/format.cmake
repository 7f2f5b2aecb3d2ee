# Fails when a product source differs from what clang-format makes of it (the repository's
# .clang-format), naming each such file.
#   cmake -DROOT=<source folder> -DCLANG_FORMAT=<clang-format> -P format.cmake
set(folders convert formats history platform quantize shell texture tileorder tools webpage)
set(sources)
foreach(folder ${folders})
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no product sources under ${ROOT}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources} WORKING_DIRECTORY ${ROOT}
                RESULT_VARIABLE status ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${log}\nThese files differ from .clang-format: run clang-format -i on them.")
endif()
message(STATUS "${count} product sources keep to .clang-format")
