# The launcher's installation folder: the launcher with the viewer at
# panoview/panoview, the ssh it uses at openssh/ssh and the drive scripts in
# scripts/. The build tree's <build>/launcher is one too, so that the built
# launcher runs from wherever it is started; installed it is
# <prefix>/${PELLUCARD_INSTALLATION_DIR}, with the launcher and the viewer
# linked from <prefix>/bin and the pictures in <prefix>/share/pellucardclient.
find_program(PELLUCARD_SSH ssh PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(PELLUCARD_DRIVE_SCRIPTS ${CMAKE_SOURCE_DIR}/scripts/mapftp.sh
  ${CMAKE_SOURCE_DIR}/scripts/mapwebdav.sh ${CMAKE_SOURCE_DIR}/scripts/unmapftp.sh)

set(build_installation ${CMAKE_CURRENT_BINARY_DIR})
file(MAKE_DIRECTORY ${build_installation}/panoview ${build_installation}/openssh
  ${build_installation}/scripts)
add_custom_command(OUTPUT ${build_installation}/panoview/panoview
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:panoview>
    ${build_installation}/panoview/panoview
  DEPENDS panoview
  VERBATIM)
add_custom_target(launcher_installation_folder ALL DEPENDS ${build_installation}/panoview/panoview)
file(CREATE_LINK ${PELLUCARD_SSH} ${build_installation}/openssh/ssh SYMBOLIC)
foreach(script ${PELLUCARD_DRIVE_SCRIPTS})
  get_filename_component(name ${script} NAME)
  file(CREATE_LINK ${script} ${build_installation}/scripts/${name} SYMBOLIC)
endforeach()

set(installation ${PELLUCARD_INSTALLATION_DIR})
install(TARGETS pellucardclient DESTINATION ${installation})
install(TARGETS panoview DESTINATION ${installation}/panoview)
install(FILES ${PELLUCARD_DRIVE_SCRIPTS} DESTINATION ${installation}/scripts)

# Links stay relative, so that a staged installation (DESTDIR) stays whole.
file(RELATIVE_PATH launcher_from_bin /p/bin /p/${installation}/pellucardclient)
file(RELATIVE_PATH viewer_from_bin /p/bin /p/${installation}/panoview/panoview)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${installation}/openssh\" \"\${root}/bin\")
  file(CREATE_LINK \"${PELLUCARD_SSH}\" \"\${root}/${installation}/openssh/ssh\" SYMBOLIC)
  file(CREATE_LINK \"${launcher_from_bin}\" \"\${root}/bin/pellucardclient\" SYMBOLIC)
  file(CREATE_LINK \"${viewer_from_bin}\" \"\${root}/bin/panoview\" SYMBOLIC)
  message(STATUS \"Linking: \${root}/bin/pellucardclient, \${root}/bin/panoview\")")

# The desktop entry names the launcher by the prefix it is installed to.
install(CODE "
  set(PELLUCARD_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/resources/pellucardclient.desktop.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/pellucardclient.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/pellucardclient.desktop\")")
install(FILES ${PELLUCARD_APP_ICON} DESTINATION share/icons/hicolor/48x48/apps)
