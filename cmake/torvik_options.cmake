# One interface target that every target of the project links: warnings as errors,
# sanitizers in the test build, strict Qt macros.
add_library(torvik_options INTERFACE)
target_compile_options(torvik_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
# GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2 and above (a known false
# positive for "literal" + std::string); it would fail every optimised build of the tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(torvik_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(torvik_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(NOT TORVIK_SIMD)
  target_compile_definitions(torvik_options INTERFACE TORVIK_NO_SIMD)
endif()
if(TORVIK_SANITIZE)
  target_compile_options(torvik_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(torvik_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds a library target for one folder: name, then sources.
function(torvik_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC torvik_options)
endfunction()
