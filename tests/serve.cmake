# zorvel-serve's tests: they start the built server, connect to it over TCP
# and read its streams, also through the built zorvel-inspect.
if(ZORVEL_BUILD_TOOLS)
  file(GLOB _zorvel_serve_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/serve/*_test.cpp")
  add_executable(zorvel_serve_tests ${_zorvel_serve_tests})
  target_link_libraries(zorvel_serve_tests PRIVATE zorvel_test_support GTest::gtest_main)
  target_compile_options(zorvel_serve_tests PRIVATE -Wall -Wextra)
  target_compile_definitions(zorvel_serve_tests PRIVATE
    ZORVEL_SERVE="$<TARGET_FILE:zorvel-serve>"
    ZORVEL_INSPECT="$<TARGET_FILE:zorvel-inspect>"
    ZORVEL_MAKE_SAMPLES="$<TARGET_FILE:zorvel-make-samples>"
    ZORVEL_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  add_dependencies(zorvel_serve_tests zorvel-serve zorvel-inspect zorvel-make-samples)
  gtest_discover_tests(zorvel_serve_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "serve.")
endif()
