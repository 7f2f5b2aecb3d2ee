# Run by cpack on the staged files before it packs them: every file and folder gets the one
# source date, so archive entries do not carry the time of the build.
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec
                        touch -h -d "@${CPACK_TEX_SOURCE_DATE_EPOCH}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
