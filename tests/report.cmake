# The report page of zorvel-inspect, opened in headless Chromium: one test
# per page (the samples, and a damaged camera recording made by the test),
# and one for pages that cannot be written. Without Chromium the browser
# tests skip, saying so; .ci/run installs it.
if(ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_report_tests ${CMAKE_CURRENT_LIST_DIR}/report/spread_choice_test.cpp)
  target_link_libraries(zorvel_report_tests PRIVATE zorvel_report GTest::gtest_main)
  target_compile_options(zorvel_report_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_report_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "report.")

  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    foreach(_case audio broken camera damaged metadata recording video choices split-camera damaged-camera documents errors)
      add_test(NAME report.page.${_case}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/report/report_page_test.py
                $<TARGET_FILE:zorvel-inspect> ${PROJECT_SOURCE_DIR}/samples ${CMAKE_CURRENT_BINARY_DIR}/report-pages
                ${_case})
      set_tests_properties(report.page.${_case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endforeach()
    # A recording cut shorter while --report reads it: a message, exit 2, no page.
    add_test(NAME report.cut-short
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/report/report_cut_short_test.py
              $<TARGET_FILE:zorvel-inspect> ${CMAKE_CURRENT_BINARY_DIR}/report-cut-short)
    set_tests_properties(report.cut-short PROPERTIES TIMEOUT 600)
  endif()
endif()
