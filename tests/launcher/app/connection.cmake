# A whole connection of the real launcher against the stand-in service and
# its desktop, under Xvfb.
pellucard_script_test(launcher_connection ${CMAKE_CURRENT_LIST_DIR}/connection_test.sh TIMEOUT 300)
