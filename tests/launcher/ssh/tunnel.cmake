# The in-process tunnel: its listening port as unit tests; the thread against
# a real sshd (and a small libssh server for what sshd never sends), run by a
# script that starts the server and the tunnel account.
set(TUNNEL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

pellucard_unit_test(tunnel_unit_test
  SOURCES ${TUNNEL_TEST_DIR}/listen_port_test.cpp
  LIBS launcher_core)

add_executable(ssh_tunnel_test ${TUNNEL_TEST_DIR}/ssh_tunnel_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/launcher/lib/console_test_main.cpp)
target_link_libraries(ssh_tunnel_test PRIVATE launcher_core GTest::gtest)
pellucard_add_test(ssh_tunnel_test
  bash ${TUNNEL_TEST_DIR}/vasknx_server.sh $<TARGET_FILE:ssh_tunnel_test>)
set_tests_properties(ssh_tunnel_test PROPERTIES LABELS integration TIMEOUT 240
  ENVIRONMENT "SOURCE_DIR=${CMAKE_SOURCE_DIR}")
