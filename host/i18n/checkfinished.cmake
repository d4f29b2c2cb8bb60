# cmake -DTS_FILES="a.ts;b.ts" -P checkfinished.cmake: fails when a translation file holds an
# entry that is not finished (no translation yet, or one the sources no longer match).
foreach(ts IN LISTS TS_FILES)
  file(STRINGS "${ts}" unfinished REGEX "type=\"unfinished\"")
  list(LENGTH unfinished count)
  if(count GREATER 0)
    message(FATAL_ERROR "${ts}: ${count} unfinished translation(s); finish them in Qt Linguist "
                        "or by hand (the entries marked type=\"unfinished\")")
  endif()
endforeach()
