# Installs the build into a temporary prefix and builds examples/decode_packet
# and examples/read_stream.c against it three ways (find_package, pkg-config,
# add_subdirectory of the source tree), then runs each build and the
# installed inspector.
if(ZORVEL_BUILD_SHARED AND ZORVEL_BUILD_TOOLS)
  add_test(NAME install_consumers
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_consumers
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DC_COMPILER=${CMAKE_C_COMPILER}
      -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DC_FLAGS=${CMAKE_C_FLAGS}"
      "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
      "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
      "-DSHARED_LINKER_FLAGS=${CMAKE_SHARED_LINKER_FLAGS}"
      -P ${CMAKE_CURRENT_LIST_DIR}/install/check_consumers.cmake)
  set_tests_properties(install_consumers PROPERTIES TIMEOUT 900 LABELS packaging)
endif()
