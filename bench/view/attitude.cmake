# 3D attitude view: cost of one frame at the main window's viewer size.
add_executable(bench_view_attitude ${CMAKE_CURRENT_LIST_DIR}/attitude_bench.cpp)
target_link_libraries(bench_view_attitude PRIVATE kq_view benchmark::benchmark Qt6::Widgets
  kq_warnings)
