# The in-process tunnel: its listening port as unit tests; the thread against
# a real sshd (and a small libssh server for what sshd never sends), run by a
# script that starts the server and the tunnel account.
set(TUNNEL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

pellucard_unit_test(tunnel_unit_test
  SOURCES ${TUNNEL_TEST_DIR}/listen_port_test.cpp
  LIBS launcher_core)
