# 3D attitude view: toolkit-free scene math and polygon fill, and the widget drawing with them.
target_sources(kq_view PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attitudescene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attitudescene.h
  ${CMAKE_CURRENT_LIST_DIR}/attitudeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attitudeview.h
  ${CMAKE_CURRENT_LIST_DIR}/convexfill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convexfill.h
)
