# torvik-cli as whole processes over the synthetic catalog.
if(TARGET torvik-cli AND TARGET torvik_bench_synthetic)
  add_executable(bench_cli ${CMAKE_CURRENT_SOURCE_DIR}/bench_cli.cpp)
  target_link_libraries(bench_cli PRIVATE torvik_bench_synthetic torvik_storage torvik_options)
  target_compile_definitions(bench_cli PRIVATE TORVIK_CLI="$<TARGET_FILE:torvik-cli>")
  add_dependencies(bench_cli torvik-cli)
endif()
