# What `cmake --install` puts on the machine, and the Debian package CPack builds from it.
include(GNUInstallDirs)
set(QUILLON_APP_ID org.quillonproject.Quillon)
set(data ${PROJECT_SOURCE_DIR}/data)

if(QUILLON_GUI)
  install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${data}/${QUILLON_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${data}/icons/quillon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QUILLON_APP_ID}.svg)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${data}/icons/quillon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLON_APP_ID}.png)
  endforeach()
  configure_file(${data}/${QUILLON_APP_ID}.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/${QUILLON_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${QUILLON_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
if(QUILLON_BATCH)
  install(TARGETS quillon-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Man pages from the programs' own --help and --version, compressed as Debian wants them.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(man_targets)
if(HELP2MAN AND GZIP)
  foreach(program quillon quillon-batch)
    if(NOT TARGET ${program})
      continue()
    endif()
    if(program STREQUAL "quillon")
      set(what "percentile ranks with interval estimates for the Voksian Scale")
    else()
      set(what "score a study file of Voksian Scale raw scores against the norms")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    if(program STREQUAL "quillon-batch")
      # Written by hand, so that its tables and examples keep their layout.
      string(TIMESTAMP QUILLON_DATE "%B %Y" UTC)
      set(QUILLON_VERSION ${PROJECT_VERSION})
      # The options' list is made from the option table, at build time.
      configure_file(${CMAKE_SOURCE_DIR}/docs/man/quillon-batch.1.in ${page}.template @ONLY)
      add_custom_command(
        OUTPUT ${page} ${page}.gz
        COMMAND quillon_man_options ${page}.template > ${page}
        COMMAND ${GZIP} -9nkf ${page}
        DEPENDS quillon_man_options ${page}.template
        COMMENT "Man page for ${program}")
      list(APPEND man_targets ${page}.gz)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      continue()
    endif()
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --name=${what} --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${program}
      COMMENT "Man page for ${program}")
    list(APPEND man_targets ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_targets})
endif()

set(doc ${CMAKE_INSTALL_DATADIR}/doc/quillon)
install(FILES ${data}/copyright DESTINATION ${doc})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${data}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${data}/changelog)
add_custom_target(changelog_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillon developers")
set(CPACK_PACKAGE_CONTACT "The Quillon developers <quillon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "percentile ranks with interval estimates for the Voksian Scale")
# The synopsis is the summary above; these are the lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quillon turns a raw score on the Voksian Scale (VOKS, 5 to 25) into a\npercentile rank against six built-in normative samples (N = 10,990), with\na 95% or 90% Bayesian interval estimate, and writes plain-text reports to\nsave, print or keep as PDF. quillon-batch scores whole study files with\nthe same arithmetic.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, fonts-droid-fallback")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon.example.org/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
