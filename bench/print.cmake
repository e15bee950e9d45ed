# File -> Print over the synthetic catalog: the preview of each layout and Save as PDF.
if(TARGET torvik_ui_app AND TARGET torvik_bench_synthetic)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg PrintSupport)
  add_executable(bench_print ${CMAKE_CURRENT_SOURCE_DIR}/bench_print.cpp)
  target_link_libraries(bench_print PRIVATE torvik_ui_app torvik_bench_synthetic torvik_storage
                                            torvik_options)
endif()
