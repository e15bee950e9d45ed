# The FAT layer reads whatever a diskette or image holds; the target drives it through the
# volume scan, as the program does.
if(TARGET torvik_acquisition)
  torvik_fuzz_target(image_reader ${CMAKE_CURRENT_SOURCE_DIR}/image_reader.cpp torvik_acquisition)
endif()
