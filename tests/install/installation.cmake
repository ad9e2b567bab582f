# cmake --install into a fresh prefix, and the installed launcher signing in
# to the stand-in service from /.
if(NOT PELLUCARD_VIEWER_ONLY)
  pellucard_script_test(installation ${CMAKE_CURRENT_LIST_DIR}/installation_test.sh TIMEOUT 180)
endif()
