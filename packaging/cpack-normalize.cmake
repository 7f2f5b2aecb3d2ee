# Run by cpack on the finished packages.
#
# The zip: CPack writes its entries in the order the file system lists the staged files, with the
# builder's user and group ids; normalize-zip.py sorts them and leaves those out.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    find_program(TEX_PYTHON3 python3 REQUIRED)
    execute_process(COMMAND "${TEX_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/normalize-zip.py"
                            "${package}" "${CPACK_TEX_SOURCE_DATE_EPOCH}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# The .deb: CPack gives the three members of its ar archive the modes that the build's umask gave
# their files; dpkg-deb always writes 100644. Setting that keeps the package the same bytes
# whatever the umask. The member headers are ASCII: name 16
# bytes, time 12, owner 6, group 6, mode 8, size 10, then "`\n"; a member is padded to even length.
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" total)
  set(offset 8)  # after "!<arch>\n"
  while(offset LESS total)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
