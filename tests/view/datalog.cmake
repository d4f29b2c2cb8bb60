# The log button: its caption, its boxes in the window's words, the CSV log's sources.
kq_add_qt_test(test_view_datalog ${CMAKE_CURRENT_LIST_DIR}/datalog_test.cpp LIBS kq_view kq_link)
target_include_directories(test_view_datalog PRIVATE ${CMAKE_SOURCE_DIR}/tests/link)
