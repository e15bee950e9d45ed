# The description import reads any text file the user picks.
torvik_fuzz_target(description_import ${CMAKE_CURRENT_SOURCE_DIR}/description_import.cpp
                   torvik_storage)
