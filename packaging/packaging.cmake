# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it.
# The programs install themselves to bin/ (install(TARGETS) beside each add_executable);
# here: the desktop entry and the icon where desktops look for them, and the package.
include(GNUInstallDirs)

if(KQ_BUILD_HOST)
  set(kq_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kq.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The PNGs are the SVG drawn at those sizes (rsvg-convert -w N -h N kq.svg), for desktops
  # that take no SVG; redraw them when the SVG changes.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kq.svg DESTINATION ${kq_icons}/scalable/apps)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kq-48.png DESTINATION ${kq_icons}/48x48/apps
          RENAME kq.png)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kq-256.png DESTINATION ${kq_icons}/256x256/apps
          RENAME kq.png)
endif()

set(CPACK_PACKAGE_NAME kq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KQ developers")
set(CPACK_PACKAGE_CONTACT "KQ developers <kq@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop program and tools for KQ attitude-sensor modules")
set(CPACK_PACKAGE_DESCRIPTION
    "kq shows, charts and logs what a KQ10, KQ620 or KQ630 attitude-sensor module\n"
    "sends over a serial line, and sends the module its commands. kq-log records a\n"
    "module without a window, to files or an MQTT broker. kq-sim simulates a module\n"
    "on a pseudo-terminal. kq-analyze calibrates the magnetometer and the\n"
    "accelerometer and measures sensor noise from a recording.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link, found by dpkg-shlibdeps. Qt loads its platform plugins
# at run time, out of any library check's sight: they ship in libqt6gui6 and qt6-qpa-plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Wayland sessions without XWayland; a font for the window's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-cjk")
include(CPack)

# The install layout and the package, built from this build tree.
if(KQ_BUILD_TESTS AND KQ_BUILD_HOST AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(kq_programs)
  foreach(program kq kq-sim kq-log kq-analyze)
    if(TARGET ${program})
      list(APPEND kq_programs ${program})
    endif()
  endforeach()
  add_test(NAME packaging
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.sh ${CMAKE_BINARY_DIR}
                   ${kq_programs})
  set_tests_properties(packaging PROPERTIES TIMEOUT 120 ENVIRONMENT
    "CMAKE=${CMAKE_COMMAND};CPACK=${CMAKE_CPACK_COMMAND};KQ_VERSION=${PROJECT_VERSION}")
endif()
