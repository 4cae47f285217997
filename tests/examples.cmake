# The C example that reads a stream with the library's reader, run as its
# users run it: on the broken sample (every untouched packet must come out)
# and on standard input through a pipe that delivers a few bytes at a time.
if(ZORVEL_BUILD_EXAMPLES AND ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_example_tests ${CMAKE_CURRENT_LIST_DIR}/examples/read_stream_c_test.cpp)
  target_link_libraries(zorvel_example_tests PRIVATE zorvel_sample_streams zorvel_test_support GTest::gtest_main)
  target_compile_options(zorvel_example_tests PRIVATE -Wall -Wextra)
  target_compile_definitions(zorvel_example_tests PRIVATE
    ZORVEL_READ_STREAM_C="$<TARGET_FILE:read_stream_c>"
    ZORVEL_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  add_dependencies(zorvel_example_tests read_stream_c)
  gtest_discover_tests(zorvel_example_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "example.")
endif()
