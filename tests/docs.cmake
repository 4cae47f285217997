# The documentation's test: every shell transcript and code block of
# README.md and docs/*.md is run (tests/docs/test_docs.py), as its readers
# would run it, with the tools, the library and the Python package of this
# build. It needs every tool and the Python package, which are configured
# after tests/, so it is added once the whole tree has been read. The
# sanitizer builds leave it out: a program a reader compiles with plain cc
# does not link against an instrumented library.
function(zorvel_add_docs_test)
  foreach(_tool zorvel-inspect zorvel-export zorvel-pack zorvel-serve zorvel-make-samples)
    if(NOT TARGET ${_tool})
      message(STATUS "zorvel: no ${_tool}; the documentation's test is not run")
      return()
    endif()
  endforeach()
  if(NOT TARGET zorvel_python_core OR CMAKE_C_FLAGS MATCHES "-fsanitize" OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    message(STATUS "zorvel: no Python package, or a sanitizer build; the documentation's test is not run")
    return()
  endif()
  # The interpreter python/ found (a variable of that directory; FindPython
  # keeps it in the cache too), the one the Python tests run on.
  set(_python "${_Python3_EXECUTABLE}")
  if(NOT _python)
    set(_python "${Python3_EXECUTABLE}")
  endif()
  execute_process(COMMAND "${_python}" -c "import pytest"
    RESULT_VARIABLE _no_pytest OUTPUT_QUIET ERROR_QUIET)
  if(_no_pytest)
    message(STATUS "zorvel: ${_python} has no pytest; the documentation's test is not run")
    return()
  endif()
  add_test(NAME docs
    COMMAND "${_python}" -m pytest -q -rsx -p no:cacheprovider
            --rootdir "${PROJECT_SOURCE_DIR}/tests/docs" "${PROJECT_SOURCE_DIR}/tests/docs/test_docs.py")
  set_tests_properties(docs PROPERTIES LABELS docs TIMEOUT 900 ENVIRONMENT
    "ZORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZORVEL_TOOLS_DIR=$<TARGET_FILE_DIR:zorvel-inspect>;ZORVEL_LIBRARY_DIR=$<TARGET_FILE_DIR:zorvel>;ZORVEL_PYTHON=${_python};ZORVEL_PYTHONPATH=${PROJECT_BINARY_DIR}/python;CC=${CMAKE_C_COMPILER};CXX=${CMAKE_CXX_COMPILER};PYTHONDONTWRITEBYTECODE=1")
endfunction()
if(ZORVEL_BUILD_TOOLS AND ZORVEL_BUILD_PYTHON AND ZORVEL_BUILD_SHARED)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL zorvel_add_docs_test)
endif()
