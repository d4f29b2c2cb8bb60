#Data log file("TXT保存") and the program's clock.
target_sources(kq_view PRIVATE ${CMAKE_CURRENT_LIST_DIR} / datalog.cpp ${CMAKE_CURRENT_LIST_DIR} /
               datalog.h ${CMAKE_CURRENT_LIST_DIR} / systemclock.cpp ${CMAKE_CURRENT_LIST_DIR} /
               systemclock.h)
