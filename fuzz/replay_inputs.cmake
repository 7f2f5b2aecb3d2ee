# Runs a fuzzer once on every input kept in INPUTS (libFuzzer runs the files it is given and
# stops); any crash or broken check fails. Files whose names start with "." or "README" are not
# inputs.
#   cmake -DFUZZER=exe -DINPUTS=dir -P replay_inputs.cmake
file(GLOB inputs LIST_DIRECTORIES false ${INPUTS}/*)
list(FILTER inputs EXCLUDE REGEX "/(\\.|README)[^/]*$")
list(LENGTH inputs count)
if(count EQUAL 0)
  message(STATUS "no regression inputs in ${INPUTS}")
  return()
endif()
execute_process(COMMAND ${FUZZER} ${inputs} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}) on a kept input")
endif()
message(STATUS "${count} regression inputs pass")
