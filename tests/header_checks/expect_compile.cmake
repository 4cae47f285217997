# Compiles one file and checks the outcome: cmake -DCOMPILER=... "-DARGS=..."
# (separated by |) -DEXPECT=pass|fail [-DMATCH=regex] [-DREFUSE=regex]
# [-DERRORS=n] -P expect_compile.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${COMPILER} ${ARGS} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
string(REPLACE ";" " " command "${COMPILER} ${ARGS}")
if(EXPECT STREQUAL "pass" AND NOT status EQUAL 0)
  message(FATAL_ERROR "expected to compile cleanly: ${command}\n${text}")
endif()
if(EXPECT STREQUAL "fail" AND status EQUAL 0)
  message(FATAL_ERROR "expected to be refused: ${command}\n${text}")
endif()
if(DEFINED MATCH AND NOT text MATCHES "${MATCH}")
  message(FATAL_ERROR "expected \"${MATCH}\" in the output of ${command}:\n${text}")
endif()
if(DEFINED REFUSE AND text MATCHES "${REFUSE}")
  message(FATAL_ERROR "expected no \"${REFUSE}\" in the output of ${command}, found "
                      "\"${CMAKE_MATCH_0}\":\n${text}")
endif()
if(DEFINED ERRORS)
  string(REGEX MATCHALL "error:" errors "${text}")
  list(LENGTH errors count)
  if(NOT count EQUAL ERRORS)
    message(FATAL_ERROR "expected ${ERRORS} error(s), got ${count}: ${command}\n${text}")
  endif()
endif()
