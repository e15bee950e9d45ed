# The user interface over the synthetic catalog: showing a loaded catalog, Tag all / Untag all,
# a files window of 10,000 rows; Delete Entry, Open, Import Description and Disk-Filter over two
# shapes of catalog. Runs on Qt's offscreen platform unless a display is set.
if(TARGET torvik_ui_app AND TARGET torvik_bench_synthetic)
  # Qt targets are imported per directory; the libraries link them, so they must be known here.
  find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)
  add_executable(bench_ui ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui.cpp)
  target_link_libraries(bench_ui PRIVATE torvik_ui_app torvik_bench_synthetic torvik_storage
                                         torvik_options)
  # Delete Entry with every volume tagged, opened through the program's own commands.
  add_executable(bench_delete_entry ${CMAKE_CURRENT_SOURCE_DIR}/bench_delete_entry.cpp)
  target_link_libraries(bench_delete_entry PRIVATE torvik_ui_app torvik_bench_synthetic
                                                   torvik_storage torvik_options)
  # Open, Import Description and Disk-Filter through the program, on two shapes of catalog.
  add_executable(bench_user_waits ${CMAKE_CURRENT_SOURCE_DIR}/bench_user_waits.cpp)
  target_link_libraries(bench_user_waits PRIVATE torvik_ui_app torvik_bench_synthetic
                                                 torvik_storage torvik_options)
endif()
