# Volume scan: bytes read and time of a full scan of disk images, and the cost of a wide
# directory of subdirectories against as many files.
if(TARGET torvik_acquisition)
  add_executable(bench_scan_image ${CMAKE_CURRENT_SOURCE_DIR}/bench_scan_image.cpp)
  target_link_libraries(bench_scan_image PRIVATE torvik_acquisition)
endif()
