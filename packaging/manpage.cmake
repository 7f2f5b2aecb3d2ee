# Builds one manual page: scdoc source -> roff (dated by EPOCH) -> gzip without name or time.
#   cmake -DSCDOC=... -DSOURCE=x.1.scd -DPAGE=out/x.1 -DEPOCH=seconds -P manpage.cmake
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
get_filename_component(folder "${PAGE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_FILE "${PAGE}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9n INPUT_FILE "${PAGE}" OUTPUT_FILE "${PAGE}.gz"
                COMMAND_ERROR_IS_FATAL ANY)
