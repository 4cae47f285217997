# The shared live input and stop signals (tools/recording), on real files, pipes and
# signals.
if(ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_live_input_tests ${CMAKE_CURRENT_LIST_DIR}/recording/live_input_test.cpp)
  target_link_libraries(zorvel_live_input_tests PRIVATE zorvel_recording GTest::gtest_main Threads::Threads)
  target_compile_options(zorvel_live_input_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_live_input_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "recording.")
endif()

# The other shared pieces: the cuts of a recording, reads at an offset, words.
if(ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_recording_pieces_tests ${CMAKE_CURRENT_LIST_DIR}/recording/recording_pieces_test.cpp)
  target_link_libraries(zorvel_recording_pieces_tests PRIVATE zorvel_recording zorvel_test_support GTest::gtest_main)
  target_compile_options(zorvel_recording_pieces_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_recording_pieces_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "recording.")
endif()
