# Runs one fuzzer for a bounded number of runs over its seeds without writing beside them:
# libFuzzer adds new inputs to the first corpus folder only, which is a fresh one under WORK, and
# any crash file goes to WORK as well.
#   cmake -DFUZZER=exe -DSEEDS=dir -DWORK=dir -DRUNS=n -P run_fuzzer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -max_len=4096 -seed=1
                        -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); the input is in ${WORK}/artifacts")
endif()
