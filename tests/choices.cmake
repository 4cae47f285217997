# The packet choices the tools share, through their own interface: the codes
# against the library, the option values, the matching and the CLI11 options.
if(ZORVEL_BUILD_TOOLS)
  add_executable(zorvel_packet_choices_tests ${CMAKE_CURRENT_LIST_DIR}/choices/packet_choices_test.cpp)
  target_link_libraries(zorvel_packet_choices_tests PRIVATE zorvel_packet_choices zorvel_test_support
    GTest::gtest_main)
  target_compile_options(zorvel_packet_choices_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_packet_choices_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "choices.")
endif()
