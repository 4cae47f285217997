# Runs TOOL --version and compares its standard output with EXPECTED
# (lines joined by "|"), and its exit status with 0.
execute_process(COMMAND "${TOOL}" --version OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "|" "\n" expected "${EXPECTED}")
if(NOT status EQUAL 0 OR NOT out STREQUAL "${expected}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "${TOOL} --version: exit ${status}, printed\n${out}${err}instead of\n${expected}")
endif()
