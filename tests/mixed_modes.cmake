# zorvel.hpp in a program whose units differ in exception mode and language
# standard: one object per mode, linked in both orders, since which copy of
# an inline function the linker keeps depends on the order.
set(_mixed_modes cxx17_exceptions cxx20_exceptions cxx17_no_exceptions cxx20_no_exceptions)
set(_mixed_objects)
foreach(_mode IN LISTS _mixed_modes)
  set(_target zorvel_mixed_${_mode})
  add_library(${_target} OBJECT ${CMAKE_CURRENT_LIST_DIR}/mixed_modes/mode_unit.cpp)
  target_link_libraries(${_target} PRIVATE Zorvel::zorvel)
  target_compile_definitions(${_target} PRIVATE UNIT_FUNCTION=Walk_${_mode})
  string(REGEX MATCH "[0-9][0-9]" _standard ${_mode})
  set_target_properties(${_target} PROPERTIES
    CXX_STANDARD ${_standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  if(_mode MATCHES "no_exceptions")
    target_compile_options(${_target} PRIVATE -fno-exceptions)
  endif()
  list(APPEND _mixed_objects $<TARGET_OBJECTS:${_target}>)
endforeach()
set(_mixed_reversed ${_mixed_objects})
list(REVERSE _mixed_reversed)

foreach(_order forward reverse)
  if(_order STREQUAL "forward")
    set(_objects ${_mixed_objects})
  else()
    set(_objects ${_mixed_reversed})
  endif()
  add_executable(zorvel_mixed_modes_${_order}
    ${CMAKE_CURRENT_LIST_DIR}/mixed_modes/mixed_modes_test.cpp ${_objects})
  target_link_libraries(zorvel_mixed_modes_${_order} PRIVATE Zorvel::zorvel GTest::gtest_main)
  add_test(NAME mixed_modes_${_order} COMMAND zorvel_mixed_modes_${_order})
endforeach()
