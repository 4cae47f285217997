# The zorvel(3) page names every export and the header's version. The tools'
# pages and completion are checked by the tests that zorvel_install_tool
# adds (cmake/ZorvelToolFiles.cmake).
add_test(NAME library_manual_page
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/tool_files/check_library_page.sh
          ${PROJECT_SOURCE_DIR}/man/zorvel.3 ${PROJECT_SOURCE_DIR}/src/zorvel.map
          ${PROJECT_SOURCE_DIR}/include/zorvel.h)
set_tests_properties(library_manual_page PROPERTIES LABELS packaging)

# Every tool's --version: the version it was built with, then on a line of
# its own the version of the library it runs with (here the same one).
if(ZORVEL_BUILD_TOOLS)
  foreach(_tool zorvel-inspect zorvel-export zorvel-serve zorvel-pack)
    add_test(NAME version_${_tool}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${_tool}> "-DEXPECTED=1.3.0|library 1.3.0"
              -P ${CMAKE_CURRENT_LIST_DIR}/tool_files/check_version.cmake)
  endforeach()
  add_test(NAME version_zorvel-make-samples
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:zorvel-make-samples> "-DEXPECTED=zorvel-make-samples 1.3.0|library 1.3.0"
            -P ${CMAKE_CURRENT_LIST_DIR}/tool_files/check_version.cmake)
  set_tests_properties(version_zorvel-inspect version_zorvel-export version_zorvel-serve version_zorvel-pack
    version_zorvel-make-samples PROPERTIES LABELS packaging)
endif()
