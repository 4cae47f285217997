# What goes beside each installed tool: its manual page, made by help2man
# from the tool's own --help (so the page cannot fall behind its options) and
# the sections of tools/man/<tool>.h2m, and its bash completion.
#
#   zorvel_install_tool(zorvel-inspect [LISTED_VALUES --format ...])
#
# With the tests on, the test tool_files_<tool> checks the page and the
# completion against the built tool's --help; LISTED_VALUES names options
# whose values the completion must offer.
find_program(ZORVEL_HELP2MAN help2man)
if(NOT ZORVEL_HELP2MAN)
  message(FATAL_ERROR
    "the tools' manual pages need help2man: run tools/install-deps.sh, "
    "or configure with -DZORVEL_BUILD_TOOLS=OFF")
endif()

function(zorvel_install_tool tool)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LISTED_VALUES")
  # The sections file holds the page's one-line summary (--name) too; a tool
  # without one still gets a page of its --help.
  set(sections "${PROJECT_SOURCE_DIR}/tools/man/${tool}.h2m")
  set(include_sections "")
  if(EXISTS "${sections}")
    set(include_sections "--include=${sections}")
  else()
    set(sections "")
  endif()
  set(page "${PROJECT_BINARY_DIR}/man/${tool}.1")
  add_custom_command(OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${ZORVEL_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
            ${include_sections} --output=${page} $<TARGET_FILE:${tool}>
    DEPENDS ${tool} ${sections}
    COMMENT "Manual page ${tool}(1)"
    VERBATIM)
  add_custom_target(${tool}-manual-page ALL DEPENDS "${page}")
  set(completion "${PROJECT_SOURCE_DIR}/tools/completion/zorvel-tools.bash")
  if(ZORVEL_BUILD_TESTS)
    add_test(NAME tool_files_${tool}
      COMMAND "${PROJECT_SOURCE_DIR}/tests/tool_files/check_tool_files.sh"
              $<TARGET_FILE:${tool}> "${page}" "${completion}" ${arg_LISTED_VALUES})
    set_tests_properties(tool_files_${tool} PROPERTIES LABELS packaging)
  endif()

  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  # bash-completion loads a command's completion from a file of its name.
  install(FILES "${completion}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME ${tool})
endfunction()
