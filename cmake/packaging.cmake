# Release bundles, made by `cpack` in a build folder for that build's host:
# a zip for Windows, a Debian package for Linux.
set(CPACK_PACKAGE_NAME halvmt32)
set(CPACK_PACKAGE_VENDOR "the HALVMT32 team")
set(CPACK_PACKAGE_CONTACT "HALVMT32 team <halvmt32@users.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert the music of Halvorix from General MIDI to the MT-32")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME halvmt32-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis is the summary above; this is the text under it.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "halvmt32 rewrites the music archive of the game Halvorix (SOUND.TRE) so\n"
    "that it plays on a Roland MT-32 or an emulator of one: program changes\n"
    "go through a patch table and melodic parts move to MIDI channels 2 to 9.\n"
    "It backs the archive up once as SOUND.OLD and can check a conversion.")
  # Debian wants the copyright and changelog in the package's doc folder;
  # a package of our own making is native, so its changelog is changelog.gz.
  set(HALVMT32_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
  find_program(HALVMT32_GZIP gzip)
  if(HALVMT32_GZIP)
    add_custom_command(OUTPUT ${HALVMT32_CHANGELOG}
      COMMAND ${HALVMT32_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${HALVMT32_CHANGELOG}
      DEPENDS docs/changelog)
    add_custom_target(changelog ALL DEPENDS ${HALVMT32_CHANGELOG})
    install(FILES docs/copyright ${HALVMT32_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

include(CPack)
