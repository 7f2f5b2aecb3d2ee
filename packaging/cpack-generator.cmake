# Read by cpack once for each generator. The zip takes the Windows build's install instead of
# this build's, under its own name.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_TEX_WINDOWS_BUILD};texconv;ALL;/")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-windows-x64")
  if(NOT EXISTS "${CPACK_TEX_WINDOWS_BUILD}/cmake_install.cmake")
    message(FATAL_ERROR "no Windows build in ${CPACK_TEX_WINDOWS_BUILD}: "
                        "run cmake --workflow --preset windows first")
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TEX_SOURCE_DATE_EPOCH}")
