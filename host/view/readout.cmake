# Readouts: the decoded values as text, the hex receive log, the byte count and rate.
target_sources(kq_view PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/glyphline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyphline.h
  ${CMAKE_CURRENT_LIST_DIR}/readoutedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readoutedit.h
  ${CMAKE_CURRENT_LIST_DIR}/readoutmemo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readoutmemo.h
  ${CMAKE_CURRENT_LIST_DIR}/readoutpanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readoutpanel.h
)
