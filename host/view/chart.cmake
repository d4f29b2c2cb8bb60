# Waveform chart: series, group rules, throttled drawing, mouse gestures, menu and exports.
target_sources(kq_view PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/waveformchart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waveformchart.h
  ${CMAKE_CURRENT_LIST_DIR}/chartgestures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartgestures.h
  ${CMAKE_CURRENT_LIST_DIR}/chartticker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartticker.h
  ${CMAKE_CURRENT_LIST_DIR}/chartgraph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartgraph.h
  ${CMAKE_CURRENT_LIST_DIR}/chartplot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartplot.h
  ${CMAKE_CURRENT_LIST_DIR}/chartframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartframe.h
  ${CMAKE_CURRENT_LIST_DIR}/chartlabels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartlabels.h
  ${CMAKE_CURRENT_LIST_DIR}/chartexport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartexport.h)
