# Waveform chart: cost of one update with a full window, CPU share under a live stream.
add_executable(bench_view_chart ${CMAKE_CURRENT_LIST_DIR}/waveformchart_bench.cpp)
target_link_libraries(bench_view_chart PRIVATE kq_view kq_sim_core benchmark::benchmark
  Qt6::Widgets kq_warnings)
