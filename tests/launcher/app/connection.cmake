# A whole connection of the real launcher against the stand-in service and
# its desktop, under Xvfb.
pellucard_script_test(launcher_connection ${CMAKE_CURRENT_LIST_DIR}/connection_test.sh TIMEOUT 300)
# Closing it while the service stalls at one place, or the printing host.
foreach(stalled broker web-proxy version-file printing-host)
  pellucard_script_test(launcher_stalled_close_${stalled}
    "${CMAKE_CURRENT_LIST_DIR}/stalled_close_test.sh;${stalled}" TIMEOUT 300)
endforeach()
# The secrets of a session: its forwards' ports and the NX proxy's cookie.
pellucard_script_test(launcher_session_secrets ${CMAKE_CURRENT_LIST_DIR}/session_secrets_test.sh
  TIMEOUT 300)
# How the signed-in launcher and its desktop end.
pellucard_script_test(launcher_ending ${CMAKE_CURRENT_LIST_DIR}/ending_test.sh TIMEOUT 300)
