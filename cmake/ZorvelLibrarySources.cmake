# The library's sources and the settings they are compiled with, in one
# place. The main tree compiles them once, into an object library
# (src/CMakeLists.txt) that the shared or static library and the Python
# extension's static copy are made of. The fuzz build (fuzz/CMakeLists.txt)
# is a project of its own whose copy carries sanitizer and coverage
# instrumentation, so it compiles them again, from this list with these
# settings and its instrumentation on top.

# Every .cpp and .c below <root>/src belongs to the library; one idea a file.
function(zorvel_library_sources out root)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${root}/src/*.cpp" "${root}/src/*.c")
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# The settings every copy of the library's objects is compiled with. The
# C translation unit checks the record layouts as a C compiler sees them.
function(zorvel_library_settings target root)
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${root}/include>
    PRIVATE ${root}/src)
  set_target_properties(${target} PROPERTIES
    C_STANDARD 99
    C_STANDARD_REQUIRED ON
    C_EXTENSIONS OFF
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
    -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
endfunction()
