# Run by `cpack -G DEB` on the files it has staged, before it packs them: what Debian asks of
# a package beyond the install layout. CPACK_KQ_* come from packaging.cmake.
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGV}: ${failed}")
  endif()
endfunction()

# The compiler's version notes, which a Debian build strips with the symbols.
file(GLOB programs "${usr}/bin/*")
run(${CPACK_KQ_STRIP} --remove-section=.comment --remove-section=.note ${programs})

# The suite makes its own package (a native one), so its changelog is changelog.gz. Manual
# pages and the changelog are compressed as Debian wants them: at the highest level, without
# the file's name and time, so that equal pages give equal bytes.
file(COPY_FILE "${CPACK_KQ_CHANGELOG}" "${doc}/changelog")
file(GLOB pages "${usr}/share/man/man*/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  run(gzip -9nf "${file}")
endforeach()
