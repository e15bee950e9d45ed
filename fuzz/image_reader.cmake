# The FAT layer reads whatever a diskette or image holds.
if(TARGET torvik_platform)
  torvik_fuzz_target(image_reader ${CMAKE_CURRENT_SOURCE_DIR}/image_reader.cpp torvik_platform)
endif()
