# Runs one fuzzer for SECONDS from its seeds without writing beside them: libFuzzer adds new
# inputs to the first corpus folder only, which is a fresh one under WORK, and any crash file
# goes to WORK/artifacts. Prints the runs it made; on a crash, the report and the crash file.
#   cmake -DNAME=name -DFUZZER=exe -DSEEDS=dir -DWORK=dir -DSECONDS=n -P run_fuzzer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
# -timeout: an input that takes this long is a hang, and a hang is a fault like a crash.
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=4096 -timeout=30
                        -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/
                        ${WORK}/corpus ${SEEDS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE log)
set(log "${out}${log}")
file(WRITE ${WORK}/fuzz.log "${log}")

# libFuzzer's closing lines: its last status line ("#runs DONE cov: ... exec/s: ...") and the
# total ("Done N runs in S second(s)").
string(REGEX MATCH "#[0-9]+\tDONE [^\n]*" last "${log}")
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second\\(s\\)" done "${log}")
message(STATUS "${NAME}: ${last}\n-- ${NAME}: ${done}")

if(NOT status EQUAL 0)
  string(LENGTH "${log}" length)
  if(length GREATER 8000)
    math(EXPR from "${length} - 8000")
    string(SUBSTRING "${log}" ${from} -1 log)
  endif()
  file(GLOB crashes ${WORK}/artifacts/*)
  message(FATAL_ERROR "${log}\n${NAME} failed (${status}). The input is ${crashes} (also as "
                      "Base64 above); keep it as a regression input: see fuzz/README.md.")
endif()
