# The WebSocket bridge: against an endpoint in the test process, and against
# websockify in front of a real Xvnc.
set(VIEWER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

if(NOT TARGET viewer_test_support)
  add_library(viewer_test_support STATIC
    ${VIEWER_TEST_DIR}/support/bridge_process.cpp
    ${VIEWER_TEST_DIR}/support/child_connections.cpp
    ${VIEWER_TEST_DIR}/support/process.cpp
    ${VIEWER_TEST_DIR}/support/local_conn.cpp
    ${VIEWER_TEST_DIR}/support/tcp_sockets.cpp
    ${VIEWER_TEST_DIR}/support/test_certs.cpp
    ${VIEWER_TEST_DIR}/support/ws_endpoint.cpp)
  target_include_directories(viewer_test_support PUBLIC ${VIEWER_TEST_DIR})
  target_link_libraries(viewer_test_support PUBLIC viewerapp Boost::headers OpenSSL::SSL OpenSSL::Crypto
    Threads::Threads)
endif()

pellucard_unit_test(ws_bridge_test
  SOURCES ${VIEWER_TEST_DIR}/ws_bridge_test.cpp ${VIEWER_TEST_DIR}/proxy_env_test.cpp
    ${VIEWER_TEST_DIR}/peer_owner_test.cpp
  LIBS viewerapp viewer_test_support)

pellucard_integration_test(ws_bridge_servers_test
  SOURCES ${VIEWER_TEST_DIR}/ws_bridge_servers_test.cpp
  LIBS viewerapp viewer_test_support
  TIMEOUT 180)

pellucard_script_test(ws_picture_test ${VIEWER_TEST_DIR}/ws_picture_test.sh TIMEOUT 180)
