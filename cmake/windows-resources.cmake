# The Windows programs' own resources: an application manifest (long paths, Windows 10 and 11,
# per-monitor DPI awareness, the current common controls), the program's own icon, which
# cmake/windows/make_icon.py draws for it, and a version record whose version is the project's
# one.
#   tex_windows_resources(TARGET DESCRIPTION "what the program does")
#   tex_windows_resources(TARGET LIBRARY DESCRIPTION "what the DLL does")   no manifest
# Elsewhere it does nothing, so a tool's CMake code calls it on every platform.
# The product is the package the programs come in.
set(TEX_PRODUCT_NAME "${PROJECT_NAME}")
# The copyright line of the licence, and its holder as the company.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TEX_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright (\\(c\\) )?[0-9, -]+ " "" TEX_COMPANY_NAME "${TEX_COPYRIGHT}")
if(NOT TEX_COPYRIGHT OR TEX_COMPANY_NAME STREQUAL TEX_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()

if(WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()

function(tex_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LIBRARY" "DESCRIPTION" "")
  if(NOT WIN32)
    return()
  endif()
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "tex_windows_resources(${target}): DESCRIPTION is required")
  endif()
  set(TEX_RC_NAME ${target})
  set(TEX_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(TEX_RC_PRODUCT "${TEX_PRODUCT_NAME}")
  set(TEX_RC_COMPANY "${TEX_COMPANY_NAME}")
  set(TEX_RC_COPYRIGHT "${TEX_COPYRIGHT}")
  # The program's icon (build/TARGET.ico), drawn at build time so that a change to the script
  # shows.
  set(TEX_RC_ICON ${CMAKE_BINARY_DIR}/${target}.ico)
  add_custom_command(OUTPUT ${TEX_RC_ICON}
                     COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py
                             ${target} ${TEX_RC_ICON}
                     DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/make_icon.py
                     COMMENT "The icon of ${target}" VERBATIM)
  add_custom_target(${target}_icon DEPENDS ${TEX_RC_ICON})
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
  if(arg_LIBRARY)
    # A DLL runs in its host's process, under the host's manifest.
    set(TEX_RC_MANIFEST_LINE "")
    set(TEX_RC_FILETYPE VFT_DLL)
    set(TEX_RC_FILE_NAME ${target}.dll)
  else()
    set(TEX_RC_MANIFEST_LINE "1 24 \"${TEX_RC_MANIFEST}\"")
    set(TEX_RC_FILETYPE VFT_APP)
    set(TEX_RC_FILE_NAME ${target}.exe)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tool.manifest.in ${TEX_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tool.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The resource compiler reads the manifest and the icon when it builds the .rc.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS
                                                             "${TEX_RC_MANIFEST};${TEX_RC_ICON}")
  add_dependencies(${target} ${target}_icon)
endfunction()
