# The Debian symbols file lists every export with the release that brought it.
add_test(NAME debian_symbols_file
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/packaging/check_symbols_file.sh
          ${PROJECT_SOURCE_DIR}/src/zorvel.map ${PROJECT_SOURCE_DIR}/debian/libzorvel1.symbols)
set_tests_properties(debian_symbols_file PROPERTIES LABELS packaging)
add_test(NAME debian_changelog_version
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/packaging/check_changelog_version.sh
          ${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_SOURCE_DIR}/include/zorvel.h)
set_tests_properties(debian_changelog_version PROPERTIES LABELS packaging)
