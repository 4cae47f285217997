# zorvel-pack's tests: media encoded now by the ffmpeg command, packed, and
# read back by zorvel-export and zorvel-inspect. Without ffmpeg they skip.
if(ZORVEL_BUILD_TOOLS)
  file(GLOB _zorvel_pack_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/pack/*_test.cpp")
  add_executable(zorvel_pack_tests ${_zorvel_pack_tests})
  target_link_libraries(zorvel_pack_tests PRIVATE zorvel_sample_streams zorvel_test_support Zorvel::zorvel
    GTest::gtest_main)
  target_compile_options(zorvel_pack_tests PRIVATE -Wall -Wextra)
  target_compile_definitions(zorvel_pack_tests PRIVATE
    ZORVEL_PACK="$<TARGET_FILE:zorvel-pack>"
    ZORVEL_EXPORT="$<TARGET_FILE:zorvel-export>"
    ZORVEL_INSPECT="$<TARGET_FILE:zorvel-inspect>")
  add_dependencies(zorvel_pack_tests zorvel-pack zorvel-export zorvel-inspect)
  gtest_discover_tests(zorvel_pack_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "pack.")

  # The events script's schema in docs/ judges scripts as the tool does.
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    add_test(NAME pack.events_schema_agrees
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pack/events_schema_agrees.py
              $<TARGET_FILE:zorvel-pack> ${PROJECT_SOURCE_DIR}/docs/events-script.schema.json)
    set_tests_properties(pack.events_schema_agrees PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
