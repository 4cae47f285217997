# Installs the header, the zorvel(3) page, the CMake package and zorvel.pc. The library target
# installs itself in src/CMakeLists.txt, into the export set used here.
include(CMakePackageConfigHelpers)

set(ZORVEL_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Zorvel")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(FILES "${PROJECT_SOURCE_DIR}/man/zorvel.3" DESTINATION "${CMAKE_INSTALL_MANDIR}/man3")

install(EXPORT ZorvelTargets
  NAMESPACE Zorvel::
  FILE ZorvelTargets.cmake
  DESTINATION "${ZORVEL_CMAKE_PACKAGE_DIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/ZorvelConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/ZorvelConfig.cmake"
  INSTALL_DESTINATION "${ZORVEL_CMAKE_PACKAGE_DIR}")
# The version comes from the header's macros (read by the root CMakeLists),
# the same numbers as the SONAME.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/ZorvelConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/ZorvelConfig.cmake" "${PROJECT_BINARY_DIR}/ZorvelConfigVersion.cmake"
  DESTINATION "${ZORVEL_CMAKE_PACKAGE_DIR}")

# zorvel.pc names its prefix relative to its own directory, so that an
# install with `cmake --install --prefix` elsewhere still finds the library.
set(_zorvel_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "zorvel.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH ZORVEL_PC_PREFIX_FROM_PCDIR "/prefix/${_zorvel_pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" ZORVEL_PC_PREFIX_FROM_PCDIR "${ZORVEL_PC_PREFIX_FROM_PCDIR}")
# The static library needs only the C runtime (no exceptions, no RTTI, no
# C++ library calls), so it names no private libraries.
if(ZORVEL_BUILD_SHARED)
  set(ZORVEL_PC_CFLAGS "")
else()
  set(ZORVEL_PC_CFLAGS " -DZORVEL_STATIC")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/zorvel.pc.in" "${PROJECT_BINARY_DIR}/zorvel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zorvel.pc" DESTINATION "${_zorvel_pc_dir}")
