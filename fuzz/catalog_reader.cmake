torvik_fuzz_target(catalog_reader ${CMAKE_CURRENT_SOURCE_DIR}/catalog_reader.cpp torvik_storage)
