# The public headers as users compile them: with the strict warnings of
# careful C and C++ builds, by gcc and clang, in every standard they serve;
# one clear error where they do not serve; the compile-time refusals of the
# C++ layer. Each check runs the compiler itself (not through -isystem, which
# would hide the header's warnings), so every compiler found is covered.
set(_checks ${CMAKE_CURRENT_LIST_DIR}/header_checks)
set(_include -I${PROJECT_SOURCE_DIR}/include)
set(_strict -Wall -Wextra -pedantic -Werror)
# Compiled with optimisation, which the warnings of the optimiser's own
# analyses (uninitialised values, for one) need; each check writes an object
# file of its own (OUTPUT stands for it).
set(_build_nothing -O2 -c -o OUTPUT)
set(_strict_cxx ${_strict} -Wold-style-cast)

function(zorvel_compile_check name compiler expect)
  cmake_parse_arguments(PARSE_ARGV 3 check "" "MATCH;REFUSE;ERRORS" "ARGS")
  set(extra)
  if(DEFINED check_MATCH)
    list(APPEND extra "-DMATCH=${check_MATCH}")
  endif()
  if(DEFINED check_REFUSE)
    list(APPEND extra "-DREFUSE=${check_REFUSE}")
  endif()
  if(DEFINED check_ERRORS)
    list(APPEND extra "-DERRORS=${check_ERRORS}")
  endif()
  list(TRANSFORM check_ARGS REPLACE "^OUTPUT$" "${CMAKE_CURRENT_BINARY_DIR}/header_checks/${name}.o")
  string(REPLACE ";" "|" args "${check_ARGS}")  # a list cannot pass through -D
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${compiler} "-DARGS=${args}" -DEXPECT=${expect} ${extra}
            -P ${_checks}/expect_compile.cmake)
  set_tests_properties(${name} PROPERTIES LABELS headers)
endfunction()

file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/header_checks)
find_program(ZORVEL_CHECK_GCC gcc)
find_program(ZORVEL_CHECK_GXX g++)
find_program(ZORVEL_CHECK_CLANG NAMES clang clang-14)
find_program(ZORVEL_CHECK_CLANGXX NAMES clang++ clang++-14)

foreach(_family gcc clang)
  if(_family STREQUAL "gcc")
    set(_cc ${ZORVEL_CHECK_GCC})
    set(_cxx ${ZORVEL_CHECK_GXX})
    set(_cxx_only -Wuseless-cast)  # gcc's; clang does not know it
  else()
    set(_cc ${ZORVEL_CHECK_CLANG})
    set(_cxx ${ZORVEL_CHECK_CLANGXX})
    set(_cxx_only)
  endif()

  if(_cc)
    foreach(_std c99 c11)
      zorvel_compile_check(header_${_family}_${_std} ${_cc} pass ARGS
        -std=${_std} ${_strict} ${_include} ${_build_nothing} ${_checks}/header_use.c)
      zorvel_compile_check(callback_${_family}_${_std} ${_cc} pass ARGS
        -std=${_std} ${_strict} ${_include} ${_build_nothing} ${_checks}/callback_forms.c)
    endforeach()
    # The const form of version 1.0 still builds in C, with the warning that
    # a mismatched function pointer draws.
    zorvel_compile_check(callback_${_family}_const_element ${_cc} pass ARGS
      -std=c11 -Wall -Wextra -Wno-error ${_include} -DCONST_ELEMENT -fsyntax-only
      ${_checks}/callback_forms.c)
    zorvel_compile_check(header_${_family}_32bit ${_cc} fail
      MATCH "64-bit data models only" ERRORS 1 ARGS
      -m32 -std=c11 ${_include} -fsyntax-only ${_checks}/h_only.c)
  endif()

  if(_cxx)
    foreach(_std 17 20)
      set(_flags -std=c++${_std} ${_strict_cxx} ${_cxx_only} ${_include} ${_build_nothing})
      zorvel_compile_check(header_${_family}_cxx${_std}_h ${_cxx} pass ARGS
        ${_flags} -x c++ ${_checks}/header_use.c)
      zorvel_compile_check(header_${_family}_cxx${_std}_hpp ${_cxx} pass ARGS
        ${_flags} ${CMAKE_CURRENT_LIST_DIR}/cpp17_check.cpp)
      zorvel_compile_check(header_${_family}_cxx${_std}_hpp_noexceptions ${_cxx} pass ARGS
        ${_flags} -fno-exceptions -fno-rtti ${CMAKE_CURRENT_LIST_DIR}/cpp17_check.cpp)
      zorvel_compile_check(callback_${_family}_cxx${_std} ${_cxx} pass ARGS
        ${_flags} ${_checks}/callback_forms.cpp)
    endforeach()
    # zorvel.hpp (and the reader's header it includes) costs little more to
    # compile than zorvel.h with <optional> and <string_view>: it pulls in
    # none of the heavy standard headers. -M lists every file included.
    foreach(_std 17 20)
      zorvel_compile_check(header_${_family}_cxx${_std}_hpp_light ${_cxx} pass
        REFUSE "/(functional|vector|iterator|memory|string|algorithm|map|iostream|ostream|istream|sstream|cstdlib|stdlib[.]h|[a-z0-9]*intrin[.]h)[^a-z0-9_./-]"
        ARGS -std=c++${_std} ${_include} -M ${_checks}/hpp_only.cpp)
    endforeach()
    zorvel_compile_check(header_${_family}_cxx14 ${_cxx} fail
      MATCH "needs C\\+\\+17 or later" ERRORS 1 ARGS
      -std=c++14 ${_include} -fsyntax-only ${_checks}/hpp_only.cpp)
    zorvel_compile_check(header_${_family}_cxx_32bit ${_cxx} fail
      MATCH "64-bit data models only" ERRORS 1 ARGS
      -m32 -std=c++17 ${_include} -fsyntax-only ${_checks}/hpp_only.cpp)
    zorvel_compile_check(result_${_family}_from_error ${_cxx} pass ARGS
      -std=c++20 ${_strict_cxx} ${_include} ${_build_nothing} ${_checks}/result_from_ok.cpp)
    zorvel_compile_check(result_${_family}_from_ok ${_cxx} fail
      MATCH "status_ok_is_not_a_failure" ARGS
      -std=c++20 ${_include} -DFROM_OK -fsyntax-only ${_checks}/result_from_ok.cpp)
  endif()
endforeach()

# The usage lines of the reader's comment in zorvel.h, taken from the header
# itself, compile as C and as C++ under the strict warnings.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zorvel.h _header_lines)
set(_usage)
set(_in_usage FALSE)
foreach(_line IN LISTS _header_lines)
  if(_line MATCHES "^ \\*  Use:")
    set(_in_usage TRUE)
  elseif(_in_usage AND _line MATCHES "^ \\*      (.*)$")
    set(_code "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "  +\\(([^()]|\\([^()]*\\))*\\)$" "" _code "${_code}")
    string(REPLACE "{ ... }" "{ }" _code "${_code}")
    string(APPEND _usage "    ${_code}\n")
  elseif(_in_usage)
    break()
  endif()
endforeach()
if(NOT _usage MATCHES "Zorvel_ReaderNext")
  message(FATAL_ERROR "the reader's usage lines were not found in zorvel.h")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/header_checks/reader_usage.c
  "/* Written from the usage lines of ZorvelReader in zorvel.h. */\n"
  "#include \"zorvel.h\"\n"
  "void zorvel_reader_usage(const uint8_t *bytes, size_t count);\n"
  "void zorvel_reader_usage(const uint8_t *bytes, size_t count)\n{\n${_usage}}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/zorvel.h)
foreach(_family gcc clang)
  set(_cc ${ZORVEL_CHECK_GCC})
  set(_cxx ${ZORVEL_CHECK_GXX})
  if(_family STREQUAL "clang")
    set(_cc ${ZORVEL_CHECK_CLANG})
    set(_cxx ${ZORVEL_CHECK_CLANGXX})
  endif()
  if(_cc)
    zorvel_compile_check(reader_usage_${_family}_c11 ${_cc} pass ARGS
      -std=c11 ${_strict} ${_include} ${_build_nothing}
      ${CMAKE_CURRENT_BINARY_DIR}/header_checks/reader_usage.c)
  endif()
  if(_cxx)
    zorvel_compile_check(reader_usage_${_family}_cxx17 ${_cxx} pass ARGS
      -std=c++17 ${_strict_cxx} ${_include} ${_build_nothing} -x c++
      ${CMAKE_CURRENT_BINARY_DIR}/header_checks/reader_usage.c)
  endif()
endforeach()
