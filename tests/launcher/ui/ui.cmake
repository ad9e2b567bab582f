add_executable(launcher_window_test
  ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/installation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shutdown_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_test_main.cpp)
target_include_directories(launcher_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../lib)
target_link_libraries(launcher_window_test PRIVATE launcher_core GTest::gtest)
add_dependencies(launcher_window_test launcher_pictures)

pellucard_script_test(launcher_window ${CMAKE_CURRENT_LIST_DIR}/window_test.sh TIMEOUT 180)
set_property(TEST launcher_window APPEND PROPERTY ENVIRONMENT
  "WINDOW_TEST=$<TARGET_FILE:launcher_window_test>")

pellucard_script_test(launcher_program ${CMAKE_CURRENT_LIST_DIR}/program_test.sh TIMEOUT 180)

pellucard_unit_test(launcher_click_guard_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/click_guard_test.cpp LIBS launcher_core)
