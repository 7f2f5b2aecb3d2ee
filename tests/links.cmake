# The link-level side of the layer order: a program built on the conversion alone
# (tests/memory_probe.cpp, linked with tex_convert) carries no console and no signal code, so
# that a front end such as a thumbnail handler pulls in neither. Lists the program's symbols and
# fails on any of the console's (platform/console.h) or of the stop on signals (platform/stop.h,
# platform/watch.h).
#   cmake -DPROGRAM=<program> -DNM=<nm> -P links.cmake
set(forbidden writeConsole writeText commandLine readChar chooseFile pause errorIsTerminal
              ownsConsole stopOnSignals holdStopSignals stopRequested requestStopForClosedOutput
              endByStop catchStop installSignalGuard)
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list the symbols of ${PROGRAM}")
endif()
set(found "")
foreach(name IN LISTS forbidden)
  string(REGEX MATCH "platform::(detail::)?${name}\\(" hit "${symbols}")
  if(hit)
    list(APPEND found "${name}")
  endif()
endforeach()
if(found)
  list(JOIN found ", " text)
  message(FATAL_ERROR "${PROGRAM} links console or signal code: ${text}")
endif()
message(STATUS "${PROGRAM} links no console or signal code")
