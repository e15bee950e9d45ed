# Read Images over 1,000 raw images against single scans, with the progress window painting, and
# an ImageDisk image against its raw twin. The whole program as main() builds it.
if(TARGET torvik_ui_app)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)
  add_executable(bench_read_images ${CMAKE_CURRENT_SOURCE_DIR}/bench_read_images.cpp)
  target_link_libraries(bench_read_images PRIVATE torvik_ui_app torvik_options ${LIBDSK_LIBRARY})
  # libdsk opened in the benchmark's own process: the floor under any reading of an ImageDisk
  # image through it.
  target_include_directories(bench_read_images SYSTEM PRIVATE ${LIBDSK_INCLUDE_DIR})
endif()
