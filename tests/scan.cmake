# The reader's scan for packet starts comes in one version per instruction
# set and a reader runs only the fastest; this program holds every version
# the processor runs to the same answers, so it compiles the scan itself.
file(GLOB ZORVEL_SCAN_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/scan/*.cpp")
add_executable(zorvel_scan_tests ${ZORVEL_SCAN_TEST_SOURCES}
  "${PROJECT_SOURCE_DIR}/src/stream/candidate_scan.cpp"
  "${PROJECT_SOURCE_DIR}/src/header/codec_table.cpp")
target_include_directories(zorvel_scan_tests PRIVATE
  "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/include")
target_compile_definitions(zorvel_scan_tests PRIVATE ZORVEL_STATIC)
target_link_libraries(zorvel_scan_tests PRIVATE zorvel_test_support GTest::gtest_main)
target_compile_options(zorvel_scan_tests PRIVATE -Wall -Wextra)
gtest_discover_tests(zorvel_scan_tests DISCOVERY_TIMEOUT 60)
