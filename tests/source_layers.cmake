# src/README.md says which folder of the library may include which; this
# keeps it true.
add_test(NAME source_layers
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/source_layers/check_includes.sh ${PROJECT_SOURCE_DIR}/src)
set_tests_properties(source_layers PROPERTIES LABELS headers)
