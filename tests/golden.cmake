# The tools' exact output, errors and exit status for the commands of
# golden/commands, against the files kept beside it: one test a command.
if(ZORVEL_BUILD_TOOLS)
  set(_zorvel_golden_list "${CMAKE_CURRENT_LIST_DIR}/golden/commands")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_zorvel_golden_list}")
  file(STRINGS "${_zorvel_golden_list}" _zorvel_golden_commands REGEX "^[^#]")
  foreach(_command IN LISTS _zorvel_golden_commands)
    string(REPLACE " " "_" _name "${_command}")
    string(REPLACE "<" "stdin" _name "${_name}")
    add_test(NAME "golden.${_name}"
      COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/golden/check.sh" --case "${_command}"
              $<TARGET_FILE:zorvel-inspect> $<TARGET_FILE:zorvel-export> $<TARGET_FILE:zorvel-pack>
              $<TARGET_FILE:zorvel-serve> $<TARGET_FILE:zorvel-make-samples>)
    set_tests_properties("golden.${_name}" PROPERTIES LABELS golden)
  endforeach()
endif()
