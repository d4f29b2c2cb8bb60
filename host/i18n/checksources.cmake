# cmake -DLUPDATE=... -DSOURCES=... -DTS_FILES=... -DWORK=... -DCHECK=... -P checksources.cmake:
# runs lupdate over the sources into a copy of each translation file and fails when the copy
# then holds an unfinished entry: a text the sources show that the file does not translate.
foreach(ts IN LISTS TS_FILES)
  get_filename_component(name "${ts}" NAME)
  file(COPY_FILE "${ts}" "${WORK}/${name}")
  execute_process(COMMAND "${LUPDATE}" ${ARGS} -ts "${WORK}/${name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${ts}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DTS_FILES=${WORK}/${name}" -P "${CHECK}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ts} lacks texts of the sources: run the kq_update_translations "
                        "target and translate the new entries")
  endif()
endforeach()
