pellucard_unit_test(launcher_ssh_unit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sanitise_user_name_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ssh_target_test.cpp
  LIBS launcher_core)

# The worker's tests need a private sshd, which the script starts around them.
add_executable(sftp_thread_test ${CMAKE_CURRENT_LIST_DIR}/sftp_thread_test.cpp)
target_link_libraries(sftp_thread_test PRIVATE launcher_core GTest::gtest GTest::gtest_main)
pellucard_add_test(sftp_thread_test
  bash ${CMAKE_CURRENT_LIST_DIR}/sftp_thread_test.sh $<TARGET_FILE:sftp_thread_test>)
set_tests_properties(sftp_thread_test PROPERTIES LABELS integration TIMEOUT 300
  ENVIRONMENT "SOURCE_DIR=${CMAKE_SOURCE_DIR}")
