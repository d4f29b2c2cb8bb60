# The English translation: kept as a .ts file beside the sources, compiled by lrelease and
# embedded in kq_link (link/language.cpp loads it). A shipped file with an entry that is not
# finished fails the build.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
set(KQ_TS_FILES ${CMAKE_SOURCE_DIR}/host/i18n/kq_en.ts CACHE INTERNAL "")
set(KQ_TS_CHECK ${CMAKE_SOURCE_DIR}/host/i18n/checkfinished.cmake CACHE INTERNAL "")
set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/translations_finished.stamp)
add_custom_command(OUTPUT ${_stamp}
  COMMAND ${CMAKE_COMMAND} "-DTS_FILES=${KQ_TS_FILES}" -P ${KQ_TS_CHECK}
  COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
  DEPENDS ${KQ_TS_FILES} ${KQ_TS_CHECK}
  COMMENT "Checking that every shipped translation is finished")
add_custom_target(kq_translations_finished DEPENDS ${_stamp})
qt6_add_lrelease(kq_link TS_FILES ${KQ_TS_FILES} QM_FILES_OUTPUT_VARIABLE _qm)
add_dependencies(kq_link kq_translations_finished)
qt6_add_resources(kq_link translations PREFIX /i18n BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${_qm})

# `cmake --build build --target kq_update_translations` brings the .ts file up to date with the
# sources: new texts come in unfinished (and then fail the build until translated), texts no
# longer in the sources go. The model profiles mark their captions with KQ_TRANSLATE_NOOP
# (host/protocol has no Qt).
get_target_property(_lupdate Qt6::lupdate IMPORTED_LOCATION)
set(KQ_LUPDATE ${_lupdate} CACHE INTERNAL "")
set(KQ_LUPDATE_ARGS ${CMAKE_SOURCE_DIR}/host -extensions cpp,h
  -tr-function-alias QT_TRANSLATE_NOOP+=KQ_TRANSLATE_NOOP
  -source-language zh_CN -target-language en -locations none -no-obsolete -silent
  CACHE INTERNAL "")
add_custom_target(kq_update_translations
  COMMAND ${KQ_LUPDATE} ${KQ_LUPDATE_ARGS} -ts ${KQ_TS_FILES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Updating the translation files from the sources")
