add_executable(test_view_attitude
  ${CMAKE_CURRENT_LIST_DIR}/attitude_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attitudepicture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attitudescene_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attitudeview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convexfill_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frameclock_test.cpp
)
target_include_directories(test_view_attitude PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(test_view_attitude PRIVATE kq_view GTest::gtest Qt6::Widgets Qt6::Test
  kq_warnings)
gtest_discover_tests(test_view_attitude
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
)
