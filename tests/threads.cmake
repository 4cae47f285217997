# Tests that run the library from several threads at once, in a program of
# their own so that CI can build it under ThreadSanitizer and run it alone
# with `ctest -L threads`.
find_package(Threads REQUIRED)

file(GLOB ZORVEL_THREAD_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/threads/*.cpp")
# With the engine the tools and the Python extension decode pieces of a
# recording on (plain C++20 and the library: built here without the tools).
set(_zorvel_recording_dir "${PROJECT_SOURCE_DIR}/tools/recording")
add_executable(zorvel_thread_tests ${ZORVEL_THREAD_TEST_SOURCES}
  "${_zorvel_recording_dir}/piece_cuts.cpp" "${_zorvel_recording_dir}/piece_threads.cpp")
target_include_directories(zorvel_thread_tests PRIVATE "${_zorvel_recording_dir}")
target_link_libraries(zorvel_thread_tests PRIVATE
  Zorvel::zorvel zorvel_test_support GTest::gtest_main Threads::Threads)
target_compile_options(zorvel_thread_tests PRIVATE -Wall -Wextra)

add_test(NAME zorvel_thread_tests COMMAND zorvel_thread_tests)
set_tests_properties(zorvel_thread_tests PROPERTIES LABELS threads TIMEOUT 900)
