# The tools' shared live input and stop signals, on real files, pipes and
# signals.
if(ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_live_input_tests ${CMAKE_CURRENT_LIST_DIR}/recording/live_input_test.cpp)
  target_link_libraries(zorvel_live_input_tests PRIVATE zorvel_recording GTest::gtest_main Threads::Threads)
  target_compile_options(zorvel_live_input_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_live_input_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "recording.")
endif()
