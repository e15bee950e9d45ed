# File search, disk filter and description import over the synthetic catalog.
add_executable(bench_query ${CMAKE_CURRENT_SOURCE_DIR}/bench_query.cpp)
target_link_libraries(bench_query PRIVATE torvik_bench_synthetic torvik_storage torvik_options)
