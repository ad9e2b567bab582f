# The installation's drive-mapping scripts.
pellucard_script_test(drive_scripts ${CMAKE_CURRENT_LIST_DIR}/drive_scripts_test.sh TIMEOUT 60)
