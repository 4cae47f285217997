# Replays every fuzz target's seed corpus and regression inputs with the
# normal compiler, without libFuzzer: one plain program and one CTest test
# per target, so the ordinary test command covers every input that ever
# broke a target. Also builds the seed generator (zorvel_fuzz_seeds).
set(_fuzz_dir "${PROJECT_SOURCE_DIR}/fuzz")
include("${_fuzz_dir}/targets.cmake")

foreach(_target IN LISTS ZORVEL_FUZZ_TARGETS)
  add_executable(zorvel_fuzz_replay_${_target}
    "${_fuzz_dir}/fuzz_${_target}.cpp" "${_fuzz_dir}/replay_main.cpp")
  target_link_libraries(zorvel_fuzz_replay_${_target} PRIVATE Zorvel::zorvel)
  target_compile_options(zorvel_fuzz_replay_${_target} PRIVATE -Wall -Wextra)
  set(_inputs "${_fuzz_dir}/corpus/${_target}")
  if(EXISTS "${_fuzz_dir}/regression/${_target}")
    list(APPEND _inputs "${_fuzz_dir}/regression/${_target}")
  endif()
  add_test(NAME fuzz_replay_${_target} COMMAND zorvel_fuzz_replay_${_target} ${_inputs})
  set_tests_properties(fuzz_replay_${_target} PROPERTIES LABELS fuzz)
endforeach()

add_executable(zorvel_fuzz_seeds "${_fuzz_dir}/make_seeds.cpp")
target_link_libraries(zorvel_fuzz_seeds PRIVATE zorvel_test_support Zorvel::zorvel)
