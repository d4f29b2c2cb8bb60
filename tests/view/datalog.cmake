# Data log file: names, exact bytes, the new-name rule, failing folders and devices.
kq_add_qt_test(test_view_datalog ${CMAKE_CURRENT_LIST_DIR}/datalog_test.cpp LIBS kq_view kq_link)
