# The synthetic catalog is shared by the benchmarks of every area.
add_library(torvik_bench_synthetic STATIC ${CMAKE_CURRENT_SOURCE_DIR}/synthetic_catalog.cpp)
target_include_directories(torvik_bench_synthetic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(torvik_bench_synthetic PUBLIC torvik_catalog torvik_options)

add_executable(bench_catalog ${CMAKE_CURRENT_SOURCE_DIR}/bench_catalog.cpp)
target_link_libraries(bench_catalog PRIVATE torvik_bench_synthetic torvik_storage torvik_options)
