# Magnetometer coverage view: fed a simulated tumble through the decoder, on a fake timer.
kq_add_qt_test(test_view_magcoverage ${CMAKE_CURRENT_LIST_DIR}/magcoverageview_test.cpp
  LIBS kq_view kq_analysis_recordings kq_protocol)
