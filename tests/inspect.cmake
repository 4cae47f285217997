# The inspector's tests: they run the built zorvel-inspect on the sample
# streams and on streams they write, and compare its output with what the
# sample generator put into the packets.
if(ZORVEL_BUILD_TOOLS)
  file(GLOB _zorvel_inspect_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/inspect/*_test.cpp")
  list(REMOVE_ITEM _zorvel_inspect_tests "${CMAKE_CURRENT_LIST_DIR}/inspect/totals_merge_test.cpp")
  add_executable(zorvel_inspect_tests ${_zorvel_inspect_tests})
  target_link_libraries(zorvel_inspect_tests PRIVATE zorvel_sample_streams zorvel_test_support Zorvel::zorvel GTest::gtest_main util)
  target_compile_options(zorvel_inspect_tests PRIVATE -Wall -Wextra)
  target_compile_definitions(zorvel_inspect_tests PRIVATE
    ZORVEL_INSPECT="$<TARGET_FILE:zorvel-inspect>"
    ZORVEL_MAKE_SAMPLES="$<TARGET_FILE:zorvel-make-samples>"
    ZORVEL_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  add_dependencies(zorvel_inspect_tests zorvel-inspect zorvel-make-samples)
  gtest_discover_tests(zorvel_inspect_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "inspect.")

  # The totals themselves, fed packet by packet and merged part by part.
  add_executable(zorvel_inspect_totals_tests ${CMAKE_CURRENT_LIST_DIR}/inspect/totals_merge_test.cpp)
  target_link_libraries(zorvel_inspect_totals_tests PRIVATE zorvel_inspect_totals zorvel_sample_streams zorvel_test_support
    GTest::gtest_main)
  target_compile_options(zorvel_inspect_totals_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_inspect_totals_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "inspect.")
endif()
