# The installation's drive-mapping scripts.
pellucard_script_test(drive_scripts ${CMAKE_CURRENT_LIST_DIR}/drive_scripts_test.sh TIMEOUT 60)
# The drive ports 8021 and 8022 are fixed; the desktop programs' test forwards them too.
set_tests_properties(drive_scripts PROPERTIES RESOURCE_LOCK drive_ports)
# The README's demo, headless; it needs both programs.
if(NOT PELLUCARD_VIEWER_ONLY)
  pellucard_script_test(demo_run ${CMAKE_CURRENT_LIST_DIR}/demo_test.sh TIMEOUT 200)
endif()
