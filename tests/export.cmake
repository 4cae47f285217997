# The exporter's tests: they encode short clips with the ffmpeg command,
# wrap them into packets, run the built zorvel-export and check its files
# with ffprobe and ffmpeg. Without those commands they skip, saying why.
if(ZORVEL_BUILD_TOOLS)
  file(GLOB _zorvel_export_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/export/*_test.cpp")
  list(REMOVE_ITEM _zorvel_export_tests "${CMAKE_CURRENT_LIST_DIR}/export/payload_bytes_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/export/export_plan_test.cpp")
  add_executable(zorvel_export_tests ${_zorvel_export_tests})
  target_link_libraries(zorvel_export_tests PRIVATE zorvel_sample_streams zorvel_test_support zorvel_recording Zorvel::zorvel
    GTest::gtest_main)
  target_compile_options(zorvel_export_tests PRIVATE -Wall -Wextra)
  target_compile_definitions(zorvel_export_tests PRIVATE
    ZORVEL_EXPORT="$<TARGET_FILE:zorvel-export>"
    ZORVEL_EXPORT_CLIPS="${CMAKE_CURRENT_BINARY_DIR}/export-clips"
    ZORVEL_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  add_dependencies(zorvel_export_tests zorvel-export)
  gtest_discover_tests(zorvel_export_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "export.")

  # The exporter's rules on their own: stream events in, steps out, no FFmpeg.
  add_executable(zorvel_export_plan_tests ${CMAKE_CURRENT_LIST_DIR}/export/export_plan_test.cpp)
  target_link_libraries(zorvel_export_plan_tests PRIVATE zorvel_export_plan zorvel_test_support GTest::gtest_main)
  target_compile_options(zorvel_export_plan_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_export_plan_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "export.")

  # The code that reads payload bytes, on its own against guard pages.
  add_executable(zorvel_payload_bytes_tests ${CMAKE_CURRENT_LIST_DIR}/export/payload_bytes_test.cpp)
  target_link_libraries(zorvel_payload_bytes_tests PRIVATE zorvel_export_core zorvel_test_support GTest::gtest_main)
  target_compile_options(zorvel_payload_bytes_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(zorvel_payload_bytes_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "export.")
endif()
