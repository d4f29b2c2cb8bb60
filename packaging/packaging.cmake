# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it.
# The programs install themselves to bin/ (install(TARGETS) beside each add_executable);
# here: the desktop entry and the icon where desktops look for them, a manual page for each
# program, the copyright file, the hardening of what ships, and the package.
include(GNUInstallDirs)

# The programs the package ships, of those this configuration builds.
set(kq_programs)
foreach(program kq kq-sim kq-log kq-analyze)
  if(TARGET ${program})
    list(APPEND kq_programs ${program})
  endif()
endforeach()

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

# The pages carry the version they describe; the package gzips them (debian.cmake).
foreach(program IN LISTS kq_programs)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1 man/${program}.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kq)

# What a Debian build gives its programs against memory faults: fortified C library calls,
# stack canaries, a read-only relocation table bound at start, position-independent code.
# Applied to the packaged programs and every library of ours they link; the sanitized build
# goes without fortification, whose checked calls the sanitizers would not see into.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(kq_hardening_flags -fstack-protector-strong)
  if(NOT KQ_SANITIZE)
    # Fortification needs an optimised build; -U first: some compilers define it already.
    list(APPEND kq_hardening_flags "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
         "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  endif()
  function(kq_harden target)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(done ${target} KQ_HARDENED)
    if(imported OR done OR type STREQUAL "INTERFACE_LIBRARY")
      return()
    endif()
    set_target_properties(${target} PROPERTIES KQ_HARDENED ON)
    target_compile_options(${target} PRIVATE ${kq_hardening_flags})
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_link_options(${target} PRIVATE LINKER:-z,relro,-z,now)
    elseif(type STREQUAL "STATIC_LIBRARY")
      # Code for an executable (-fPIC would assume calls may be interposed and inline less).
      target_compile_options(${target} PRIVATE -fPIE)
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      if(TARGET ${library})
        kq_harden(${library})
      endif()
    endforeach()
  endfunction()
  foreach(program IN LISTS kq_programs)
    kq_harden(${program})
  endforeach()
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
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
set(CPACK_KQ_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_KQ_STRIP ${CMAKE_STRIP})
include(CPack)

# The install layout and the package, built from this build tree.
if(KQ_BUILD_TESTS AND KQ_BUILD_HOST AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_test(NAME packaging
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.sh ${CMAKE_BINARY_DIR}
                   ${kq_programs})
  if(KQ_SANITIZE)
    set(sanitized 1)
  else()
    set(sanitized 0)
  endif()
  set_tests_properties(packaging PROPERTIES TIMEOUT 180 ENVIRONMENT
    "CMAKE=${CMAKE_COMMAND};CPACK=${CMAKE_CPACK_COMMAND};KQ_VERSION=${PROJECT_VERSION};\
KQ_SANITIZED=${sanitized}")
endif()
# scripts/run and scripts/test share their build tree.
if(KQ_BUILD_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_test(NAME packaging_scripts
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/scripts_test.sh ${CMAKE_SOURCE_DIR})
endif()
