# Waveform chart: group rules, sliding windows, counter wrap, throttled drawing, mouse gestures.
add_executable(test_view_chart ${CMAKE_CURRENT_LIST_DIR}/waveformchart_test.cpp)
target_link_libraries(test_view_chart PRIVATE kq_view GTest::gtest Qt6::Widgets Qt6::Test
  kq_warnings)
target_include_directories(test_view_chart PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
gtest_discover_tests(test_view_chart
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 30)
