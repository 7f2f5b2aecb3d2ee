# The Windows programs of the windows preset, in TEX_WINDOWS_TOOLS, run under wine: the process
# tests of the native tools run again on them through tests/support/tools.h, and the open-file
# dialog is driven for real under Xvfb. All of them carry the prefix "wine.".
find_program(TEX_WINE wine REQUIRED)
find_program(TEX_WINESERVER wineserver REQUIRED)
find_program(TEX_XVFB Xvfb REQUIRED)
find_program(TEX_XDOTOOL xdotool REQUIRED)
find_program(TEX_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(TEX_TMUX tmux REQUIRED)
find_program(TEX_STRACE strace REQUIRED)
find_program(TEX_WRESTOOL wrestool REQUIRED)  # icoutils: the programs' icons
find_program(TEX_ICOTOOL icotool REQUIRED)
find_program(TEX_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)

get_filename_component(windowsTools "${TEX_WINDOWS_TOOLS}" ABSOLUTE)
set(texoutExe "${windowsTools}/texout.exe")
set(texinExe "${windowsTools}/texin.exe")
set(texbatchExe "${windowsTools}/texbatch.exe")
set(texthumbDll "${windowsTools}/texthumb.dll")
# A prefix of the build's own, so that no test depends on the machine's.
set(TEX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(wineRun "${CMAKE_BINARY_DIR}/wine-run")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/wine/wine-run.in ${wineRun} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

add_test(NAME wine.start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/start.sh ${wineRun}
                                 ${windowsTools})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT ${TEX_TEST_TIMEOUT})
add_test(NAME wine.stop COMMAND ${wineRun} --stop)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT ${TEX_TEST_TIMEOUT})

add_test(NAME wine.imports COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/imports_test.sh
                                   ${TEX_MINGW_OBJDUMP} ${texoutExe} ${texinExe} --
                                   ${texbatchExe} --thumbnails ${texthumbDll})
set_tests_properties(wine.imports PROPERTIES TIMEOUT ${TEX_TEST_TIMEOUT})

add_test(NAME wine.resources
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/resources_test.sh ${TEX_MINGW_OBJDUMP}
                 ${TEX_WRESTOOL} ${TEX_ICOTOOL} ${PROJECT_VERSION} "${TEX_COPYRIGHT}"
                 "${TEX_COMPANY_NAME}" ${windowsTools} ${texoutExe} ${texinExe}
                 ${texbatchExe})
set_tests_properties(wine.resources PROPERTIES TIMEOUT ${TEX_TEST_TIMEOUT})

add_custom_target(wine_tests)
# A test program's tests, each run as wine.NAME once wine is started, and the program built with
# the others.
function(tex_wine_tests target)
  gtest_discover_tests(${target} TEST_PREFIX wine.
                       PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${TEX_TEST_TIMEOUT})
  add_dependencies(wine_tests ${target})
endfunction()
foreach(test tools_test hostile_test)
  add_tools_test(wine_${test} ${test}.cpp ${texoutExe} ${texinExe} ${wineRun})
  tex_wine_tests(wine_${test})
endforeach()
add_tools_test(wine_windows_test wine/windows_test.cpp ${texoutExe} ${texinExe} ${wineRun})
tex_wine_tests(wine_windows_test)
add_texbatch_test(wine_texbatch_test ${texbatchExe} ${texoutExe} ${texinExe} ${wineRun})
tex_wine_tests(wine_texbatch_test)
add_tools_test(wine_texbatch_windows_test wine/texbatch_windows_test.cpp ${texoutExe} ${texinExe}
               ${wineRun})
target_compile_definitions(wine_texbatch_windows_test PRIVATE TEXBATCH_PATH="${texbatchExe}")
tex_wine_tests(wine_texbatch_windows_test)
add_diff_test(wine_diff_test ${texbatchExe} ${texoutExe} ${texinExe} ${wineRun})
tex_wine_tests(wine_diff_test)
add_watch_test(wine_watch_test ${texbatchExe} ${wineRun})
tex_wine_tests(wine_watch_test)
# The stand-in editor of the edit tests, as a Windows program.
set(editStubExe "${CMAKE_CURRENT_BINARY_DIR}/windows_edit_stub.exe")
add_custom_command(
  OUTPUT ${editStubExe}
  COMMAND ${TEX_MINGW_CXX} -std=c++20 -O1 -static -Wall -Wextra -Werror
          ${CMAKE_CURRENT_SOURCE_DIR}/edit_stub.cpp -o ${editStubExe} -lz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/edit_stub.cpp
  COMMENT "Building the Windows stand-in editor")
add_custom_target(wine_edit_stub ALL DEPENDS ${editStubExe})
add_edit_test(wine_edit_test ${texbatchExe} ${editStubExe} ${wineRun})
add_dependencies(wine_edit_test wine_edit_stub)
tex_wine_tests(wine_edit_test)
add_undo_test(wine_undo_test ${texbatchExe} ${wineRun})
tex_wine_tests(wine_undo_test)

# texbatch.exe makes the same gallery, byte for byte, as the native texbatch of this build.
add_test(NAME wine.gallery
         COMMAND ${TEX_PEER_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/gallery_test.py wine
                 --texbatch $<TARGET_FILE:texbatch> --windows ${texbatchExe} --wrapper ${wineRun}
                 --samples ${PROJECT_SOURCE_DIR}/examples --hostile ${CMAKE_CURRENT_SOURCE_DIR}/hostile)
set_tests_properties(wine.gallery PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${TEX_TEST_TIMEOUT})
add_dependencies(wine_tests texbatch)
target_compile_definitions(wine_hostile_test PRIVATE
                           HOSTILE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/hostile")

add_test(NAME wine.bundled_samples
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sample_test.sh ${texoutExe} $<TARGET_FILE:make_sample>
                 ${PROJECT_SOURCE_DIR}/examples ${wineRun})
set_tests_properties(wine.bundled_samples PROPERTIES FIXTURES_REQUIRED wine
                                                     TIMEOUT ${TEX_TEST_TIMEOUT})

add_test(NAME wine.dialog
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/dialog_test.sh ${wineRun} ${texoutExe}
                 $<TARGET_FILE:make_sample> ${PROJECT_SOURCE_DIR}/examples)
# It ends every wine program; a wine test beside it would lose its own.
set_tests_properties(wine.dialog PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON TIMEOUT 300)
add_dependencies(wine_tests make_sample)

add_test(NAME wine.console
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/console_test.sh ${wineRun} ${texoutExe}
                 ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(wine.console PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${TEX_TEST_TIMEOUT})

add_test(NAME wine.texbatch_console
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/texbatch_console_test.sh ${wineRun} ${texbatchExe}
                 ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(wine.texbatch_console PROPERTIES FIXTURES_REQUIRED wine
                                                      TIMEOUT ${TEX_TEST_TIMEOUT})

add_test(NAME wine.durable_replace
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/durable_test.sh ${wineRun} ${texoutExe}
                 ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(wine.durable_replace PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${TEX_TEST_TIMEOUT})

# The Windows platform layer of the windows build, driven by a probe program of its own: the
# reader on a named pipe, the size of its writes, Ctrl-C during writes on several threads.
set(windowsProbe "${CMAKE_CURRENT_BINARY_DIR}/windows_probe.exe")
add_custom_command(
  OUTPUT ${windowsProbe}
  COMMAND ${TEX_MINGW_CXX} -std=c++20 -O1 -static -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/wine/platform_probe.cpp ${windowsTools}/libtex_platform.a
          -lcomdlg32 -o ${windowsProbe}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/platform_probe.cpp ${windowsTools}/libtex_platform.a
  COMMENT "Building the Windows platform probe")
add_custom_target(wine_platform_probe ALL DEPENDS ${windowsProbe})
add_dependencies(wine_tests wine_platform_probe)
add_test(NAME wine.platform
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/platform_test.sh ${wineRun} ${windowsProbe}
                 ${texoutExe} ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(wine.platform PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${TEX_TEST_TIMEOUT})

# texbatch.exe as other programs start it: hidden, detached, captured, with a console window of
# its own; tests/wine/launcher.cpp starts it so and says how it ended.
set(windowsLauncher "${CMAKE_CURRENT_BINARY_DIR}/launcher.exe")
add_custom_command(
  OUTPUT ${windowsLauncher}
  COMMAND ${TEX_MINGW_CXX} -std=c++20 -O1 -static -municode -Wall -Wextra -Werror
          ${CMAKE_CURRENT_SOURCE_DIR}/wine/launcher.cpp -o ${windowsLauncher}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/launcher.cpp
  COMMENT "Building the Windows launcher")
add_custom_target(wine_launcher ALL DEPENDS ${windowsLauncher})
add_dependencies(wine_tests wine_launcher)
add_test(NAME wine.started
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine/started_test.sh ${wineRun} ${windowsLauncher}
                 ${texbatchExe} ${PROJECT_SOURCE_DIR}/examples)
# It ends every wine program, as wine.dialog does, to start texbatch.exe on a display.
set_tests_properties(wine.started PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL ON TIMEOUT 600)

# Explorer's thumbnails: texthumb.dll registered by texbatch.exe --register, then found, created
# and asked for thumbnails by a harness that plays Explorer's part, and unregistered.
set(thumbnailHarness "${CMAKE_CURRENT_BINARY_DIR}/thumbnail_harness.exe")
add_custom_command(
  OUTPUT ${thumbnailHarness}
  COMMAND ${TEX_MINGW_CXX} -std=c++20 -O1 -static -municode -Wall -Wextra -Werror
          ${CMAKE_CURRENT_SOURCE_DIR}/wine/thumbnail_harness.cpp -lole32 -lshlwapi -luuid -lgdi32
          -ladvapi32 -o ${thumbnailHarness}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/thumbnail_harness.cpp
  COMMENT "Building the thumbnail harness")
add_custom_target(wine_thumbnail_harness ALL DEPENDS ${thumbnailHarness})
add_dependencies(wine_tests wine_thumbnail_harness texbatch)
add_test(NAME wine.thumbnails
         COMMAND ${TEX_PEER_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wine/thumbnail_test.py
                 --wrapper ${wineRun} --windows ${texbatchExe} --harness ${thumbnailHarness}
                 --texbatch $<TARGET_FILE:texbatch> --samples ${PROJECT_SOURCE_DIR}/examples
                 --hostile ${CMAKE_CURRENT_SOURCE_DIR}/hostile
                 --hostile-png ${CMAKE_CURRENT_SOURCE_DIR}/hostile_png)
set_tests_properties(wine.thumbnails PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
