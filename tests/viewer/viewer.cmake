# Tests of the viewer program (everything above the protocol package).
set(VIEWER_TESTS ${CMAKE_CURRENT_LIST_DIR})

pellucard_unit_test(viewer_options_test SOURCES ${VIEWER_TESTS}/options_test.cpp LIBS viewerapp)
pellucard_unit_test(viewer_keysyms_test SOURCES ${VIEWER_TESTS}/keysyms_test.cpp LIBS viewerapp)
pellucard_unit_test(viewer_brand_icons_test SOURCES ${VIEWER_TESTS}/brand_icons_test.cpp LIBS viewerapp)
pellucard_unit_test(viewer_screen_update_test SOURCES ${VIEWER_TESTS}/screen_update_test.cpp LIBS viewerapp)
pellucard_script_test(viewer_startup_test ${VIEWER_TESTS}/startup_test.sh TIMEOUT 120)
