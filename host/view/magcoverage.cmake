# Magnetometer coverage view: the decoder's magnetometer readings, refitted and drawn a few
# times a second with the analysis library's ellipsoid fit.
target_sources(kq_view PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/magcoverageview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magcoverageview.h
  ${CMAKE_CURRENT_LIST_DIR}/magsamples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/magsamples.h
)
target_link_libraries(kq_view PUBLIC kq_analysis)
