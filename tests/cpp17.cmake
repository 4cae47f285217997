# zorvel.hpp promises C++17, with or without exceptions: compile a user of
# every part of it both ways, with the warnings a careful consumer turns on.
foreach(_variant exceptions noexceptions)
  add_library(zorvel_cpp17_${_variant} OBJECT ${CMAKE_CURRENT_LIST_DIR}/cpp17_check.cpp)
  target_include_directories(zorvel_cpp17_${_variant} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(zorvel_cpp17_${_variant} PROPERTIES
    CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_compile_options(zorvel_cpp17_${_variant} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
endforeach()
target_compile_options(zorvel_cpp17_noexceptions PRIVATE -fno-exceptions -fno-rtti)
