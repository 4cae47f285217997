# The zorvel(3) page names every export and the header's version. The tools'
# pages and completion are checked by the tests that zorvel_install_tool
# adds (cmake/ZorvelToolFiles.cmake).
add_test(NAME library_manual_page
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/tool_files/check_library_page.sh
          ${PROJECT_SOURCE_DIR}/man/zorvel.3 ${PROJECT_SOURCE_DIR}/src/zorvel.map
          ${PROJECT_SOURCE_DIR}/include/zorvel.h)
set_tests_properties(library_manual_page PROPERTIES LABELS packaging)
