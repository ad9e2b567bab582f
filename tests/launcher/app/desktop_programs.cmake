# The programs that a ready session starts, recorded by stand-ins in the
# test's installation folder, under Xvfb.
add_executable(desktop_programs_test ${CMAKE_CURRENT_LIST_DIR}/desktop_programs_test.cpp)
target_link_libraries(desktop_programs_test PRIVATE launcher_core GTest::gtest)
add_dependencies(desktop_programs_test launcher_pictures)
add_executable(program_recorder ${CMAKE_CURRENT_LIST_DIR}/program_recorder.cpp)
pellucard_add_test(desktop_programs_test
  bash ${CMAKE_CURRENT_LIST_DIR}/desktop_programs_test.sh
    $<TARGET_FILE:desktop_programs_test> $<TARGET_FILE:program_recorder>)
set_tests_properties(desktop_programs_test PROPERTIES LABELS integration TIMEOUT 180
  RESOURCE_LOCK drive_ports
  ENVIRONMENT "SOURCE_DIR=${CMAKE_SOURCE_DIR};BUILD_DIR=${CMAKE_BINARY_DIR}")

pellucard_unit_test(launcher_forward_progress_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/forward_progress_test.cpp
  LIBS launcher_core)

pellucard_unit_test(launcher_safe_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safe_text_test.cpp
  LIBS launcher_core)
