# Zorvel_ParsePolygonMotionEx promises to allocate nothing. The proof
# replaces the C runtime's allocation functions with counting ones, so it is
# a program of its own. Sanitizer builds bring their own allocator and
# would not see the replacement; they skip it.
if(CMAKE_C_FLAGS MATCHES "-fsanitize" OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

file(GLOB _allocation_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/allocation/*.cpp")
add_executable(polygon_allocation_tests ${_allocation_sources})
target_include_directories(polygon_allocation_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(polygon_allocation_tests PRIVATE Zorvel::zorvel zorvel_test_support GTest::gtest_main)
target_compile_options(polygon_allocation_tests PRIVATE -Wall -Wextra)
add_test(NAME polygon_allocation COMMAND polygon_allocation_tests)
