# Run by the install_consumers test: cmake -P with the -D values of
# tests/install.cmake.
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text wanted what)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: expected \"${wanted}\" in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# The header's version, which the SONAME and both package versions must echo.
file(STRINGS "${prefix}/include/zorvel.h" lines REGEX "^#define ZORVEL_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(line IN LISTS lines)
  string(REGEX MATCH "ZORVEL_VERSION_([A-Z]+) ([0-9]+)" _ "${line}")
  set(version_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set(version "${version_MAJOR}.${version_MINOR}.${version_PATCH}")

set(libdir "${prefix}/${LIBDIR}")
foreach(file libzorvel.so libzorvel.so.${version_MAJOR} libzorvel.so.${version})
  if(NOT EXISTS "${libdir}/${file}")
    message(FATAL_ERROR "not installed: ${libdir}/${file}")
  endif()
endforeach()
file(READ_SYMLINK "${libdir}/libzorvel.so" link)
if(NOT link STREQUAL "libzorvel.so.${version_MAJOR}")
  message(FATAL_ERROR "libzorvel.so points at ${link}")
endif()
run(objdump -p "${libdir}/libzorvel.so.${version}")
expect_in("${run_output}" "SONAME               libzorvel.so.${version_MAJOR}" "SONAME")

set(sample "${SOURCE_DIR}/samples/video.zpk")
set(ENV{TZ} "UTC")

# The installed inspector finds the installed library.
run("${prefix}/bin/zorvel-inspect" --summary "${sample}")
expect_in("${run_output}" "\"packets\":4" "installed zorvel-inspect")

set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
run(pkg-config --modversion zorvel)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL version)
  message(FATAL_ERROR "zorvel.pc says ${pc_version}, the header ${version}")
endif()

# As in examples/CMakeLists.txt: a C program linking the library under
# clang's sanitizers needs the C++ parts of the sanitizer runtime.
if(C_COMPILER MATCHES "clang" AND C_FLAGS MATCHES "-fsanitize=")
  string(APPEND EXE_LINKER_FLAGS " -fsanitize-link-c++-runtime -lstdc++")
endif()

foreach(way find_package pkg_config add_subdirectory)
  set(build "${WORK_DIR}/${way}")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/consumers/${way}" -B "${build}" -G "${GENERATOR}"
      "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
      "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
      "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
      "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
      "-DCMAKE_PREFIX_PATH=${prefix}"
      "-DZORVEL_SOURCE_DIR=${SOURCE_DIR}"
      "-DZORVEL_EXPECTED_VERSION=${version}")
  run(${CMAKE_COMMAND} --build "${build}")
  foreach(input "${sample}" "")
    run("${build}/decode_packet" ${input})
    expect_in("${run_output}" "zorvel ${version}\n" "${way}")
    expect_in("${run_output}" "codec h264 (0x8)" "${way}")
  endforeach()
  # The built-in packet's TLV elements and window.
  expect_in("${run_output}" "I/O status 0x5, temperature alert 1" "${way}")
  expect_in("${run_output}" "window 0: alert 1, level 17, rect 10 20 300 400" "${way}")
  message(STATUS "${way}: built and ran decode_packet")
endforeach()
