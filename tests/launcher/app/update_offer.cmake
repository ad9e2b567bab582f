# The update offer of the running launcher, under Xvfb.
pellucard_script_test(launcher_update_offer ${CMAKE_CURRENT_LIST_DIR}/update_offer_test.sh TIMEOUT 120)
