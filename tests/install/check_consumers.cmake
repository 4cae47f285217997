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

# The kinds the add_subdirectory consumer reports: its own two libraries
# (added before and after zorvel) and zorvel's.
function(expect_kinds text parent zorvel what)
  expect_in("${text}" "kind of before: ${parent}\n" "${what}")
  expect_in("${text}" "kind of after: ${parent}\n" "${what}")
  expect_in("${text}" "kind of zorvel: ${zorvel}\n" "${what}")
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

# Beside each tool its manual page and bash completion; the C page beside the headers.
foreach(file share/man/man3/zorvel.3 share/man/man1/zorvel-inspect.1 share/man/man1/zorvel-make-samples.1
             share/bash-completion/completions/zorvel-inspect
             share/bash-completion/completions/zorvel-make-samples bin/zorvel-make-samples)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${prefix}/${file}")
  endif()
endforeach()

# The installed server runs against the installed library, beside its page and completion.
run("${prefix}/bin/zorvel-serve" --version)
foreach(file share/man/man1/zorvel-serve.1 share/bash-completion/completions/zorvel-serve)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${prefix}/${file}")
  endif()
endforeach()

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
  if(way STREQUAL "add_subdirectory")
    expect_kinds("${run_output}" STATIC_LIBRARY SHARED_LIBRARY "${way}")
  endif()
  run(${CMAKE_COMMAND} --build "${build}")
  foreach(input "${sample}" "")
    run("${build}/decode_packet" ${input})
    expect_in("${run_output}" "zorvel ${version}\n" "${way}")
    expect_in("${run_output}" "codec h264 (0x8)" "${way}")
  endforeach()
  # The built-in packet's TLV elements and window.
  expect_in("${run_output}" "I/O status 0x5, temperature alert 1" "${way}")
  expect_in("${run_output}" "window 0: alert 1, level 17, rect 10 20 300 400" "${way}")
  # The C reader example (built C99, -pedantic -Werror) on the broken sample,
  # from the file and from a pipe: the same lines.
  set(broken "${SOURCE_DIR}/samples/broken.zpk")
  run("${build}/read_stream_c" "${broken}")
  expect_in("${run_output}" "0: skipped 60 bytes" "${way}, read_stream_c")
  expect_in("${run_output}" ": truncated, 30 bytes present" "${way}, read_stream_c")
  execute_process(COMMAND cat "${broken}" COMMAND "${build}/read_stream_c"
                  RESULTS_VARIABLE statuses OUTPUT_VARIABLE piped)
  if(NOT statuses STREQUAL "0;0" OR NOT piped STREQUAL run_output)
    message(FATAL_ERROR "${way}: read_stream_c through a pipe (${statuses}):\n${piped}\n"
                        "from the file:\n${run_output}")
  endif()
  if(way STREQUAL "find_package")
    # The C++ example reads a whole stream, damage included.
    run("${build}/read_stream" "${SOURCE_DIR}/samples/video.zpk")
    expect_in("${run_output}" "636: h265, 2023-11-15T02:15:00.999Z, window 1 alert (level 5), polygon 7 alert"
              "read_stream")
    run("${build}/read_stream" "${SOURCE_DIR}/samples/damaged.zpk")
    expect_in("${run_output}" "312: 68 bytes passed over" "read_stream, damaged")
  endif()
  message(STATUS "${way}: built and ran decode_packet and read_stream_c")
endforeach()

# The same parent again: a re-configure keeps every kind. Then a parent's
# BUILD_SHARED_LIBS decides for all three; zorvel shared is only the default
# where the parent says nothing.
set(build "${WORK_DIR}/add_subdirectory")
run(${CMAKE_COMMAND} "${build}")
expect_kinds("${run_output}" STATIC_LIBRARY SHARED_LIBRARY "add_subdirectory, re-configured")
foreach(shared OFF ON)
  set(build "${WORK_DIR}/add_subdirectory-${shared}")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/consumers/add_subdirectory" -B "${build}" -G "${GENERATOR}"
      "-DBUILD_SHARED_LIBS=${shared}"
      "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
      "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
      "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
      "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
      "-DZORVEL_SOURCE_DIR=${SOURCE_DIR}")
  if(shared)
    expect_kinds("${run_output}" SHARED_LIBRARY SHARED_LIBRARY "add_subdirectory, BUILD_SHARED_LIBS ON")
  else()
    expect_kinds("${run_output}" STATIC_LIBRARY STATIC_LIBRARY "add_subdirectory, BUILD_SHARED_LIBS OFF")
    run(${CMAKE_COMMAND} --build "${build}")
    run("${build}/decode_packet" "${sample}")
    expect_in("${run_output}" "codec h264 (0x8)" "add_subdirectory, static")
  endif()
  message(STATUS "add_subdirectory with BUILD_SHARED_LIBS ${shared}: the parent's kinds held")
endforeach()

# The pkg-config line of docs/packaging.md for a prefix the loader does not search: the
# rpath it adds lets the program start without LD_LIBRARY_PATH.
run(pkg-config --cflags --libs zorvel)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run(pkg-config --variable=libdir zorvel)
string(STRIP "${run_output}" pc_libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
set(readme_program "${WORK_DIR}/readme_pkg_config")
run(${C_COMPILER} ${c_flags} "${SOURCE_DIR}/examples/decode_packet.c" ${pc_flags}
    "-Wl,-rpath,${pc_libdir}" ${link_flags} -o "${readme_program}")
unset(ENV{LD_LIBRARY_PATH})
run("${readme_program}" "${sample}")
expect_in("${run_output}" "zorvel ${version}\n" "docs/packaging.md pkg-config line")
message(STATUS "the pkg-config line of docs/packaging.md builds a program that starts")

# The static library needs nothing of the C++ runtime: a C program links it
# with the C compiler driver and only what `pkg-config --static` names.
set(static_build "${WORK_DIR}/static-library")
set(static_prefix "${WORK_DIR}/static-prefix")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${static_build}" -G "${GENERATOR}"
    -DBUILD_SHARED_LIBS=OFF -DZORVEL_BUILD_TESTS=OFF -DZORVEL_BUILD_BENCH=OFF
    -DZORVEL_BUILD_TOOLS=OFF -DZORVEL_BUILD_EXAMPLES=OFF
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build "${static_build}")
run(${CMAKE_COMMAND} --install "${static_build}" --prefix "${static_prefix}")
if(NOT EXISTS "${static_prefix}/${LIBDIR}/libzorvel.a")
  message(FATAL_ERROR "not installed: ${static_prefix}/${LIBDIR}/libzorvel.a")
endif()
set(ENV{PKG_CONFIG_PATH} "${static_prefix}/${LIBDIR}/pkgconfig")
run(pkg-config --static --cflags --libs zorvel)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
set(program "${WORK_DIR}/decode_packet_static")
run("${C_COMPILER}" -std=c99 ${c_flags} "${SOURCE_DIR}/examples/decode_packet.c" -o "${program}"
    ${pc_flags} ${link_flags})
run("${program}" "${sample}")
expect_in("${run_output}" "zorvel ${version}\n" "static library, pkg-config")
expect_in("${run_output}" "codec h264 (0x8)" "static library, pkg-config")
message(STATUS "static library: a C program linked it through pkg-config --static")
