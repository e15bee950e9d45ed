# FAT layer: bytes read and time of a full scan of disk images.
if(TARGET torvik_platform)
  add_executable(bench_scan_image ${CMAKE_CURRENT_SOURCE_DIR}/bench_scan_image.cpp)
  target_link_libraries(bench_scan_image PRIVATE torvik_platform)
endif()
