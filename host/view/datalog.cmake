# Data log button ("TXT保存") over the log file of the link layer.
target_sources(kq_view PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/datalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datalog.h
)
