# The Windows programs' own resources: an application manifest (long paths, Windows 10 and 11,
# the current common controls) and a version record whose version is the project's one.
#   tex_windows_resources(TARGET DESCRIPTION "what the program does")
# Elsewhere it does nothing, so a tool's CMake code calls it on every platform.
# The product is the package the programs come in.
set(TEX_PRODUCT_NAME "${PROJECT_NAME}")

function(tex_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(NOT WIN32)
    return()
  endif()
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "tex_windows_resources(${target}): DESCRIPTION is required")
  endif()
  set(TEX_RC_NAME ${target})
  set(TEX_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(TEX_RC_PRODUCT "${TEX_PRODUCT_NAME}")
  # Windows versions have four parts; the missing ones are 0.
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
            ${PROJECT_VERSION_TWEAK})
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    list(LENGTH parts count)
  endwhile()
  list(JOIN parts "," TEX_RC_VERSION_COMMAS)
  list(JOIN parts "." TEX_RC_VERSION4)

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(TEX_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tool.manifest.in ${TEX_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tool.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The resource compiler reads the manifest when it builds the .rc.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${TEX_RC_MANIFEST})
endfunction()
