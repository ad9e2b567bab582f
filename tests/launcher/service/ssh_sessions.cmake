# The SSH-channel session strategies against a private sshd with the tunnel
# account, which the tunnel's script starts around the binary.
add_executable(ssh_desktop_session_test
  ${CMAKE_CURRENT_LIST_DIR}/ssh_desktop_session_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/launcher/lib/console_test_main.cpp)
target_link_libraries(ssh_desktop_session_test PRIVATE launcher_core GTest::gtest)
pellucard_add_test(ssh_desktop_session_test
  bash ${CMAKE_SOURCE_DIR}/tests/launcher/ssh/vasknx_server.sh
    $<TARGET_FILE:ssh_desktop_session_test>)
set_tests_properties(ssh_desktop_session_test PROPERTIES LABELS integration TIMEOUT 240
  ENVIRONMENT "SOURCE_DIR=${CMAKE_SOURCE_DIR}")
