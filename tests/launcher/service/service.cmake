# The launcher's service side: pure parts as unit tests; the requests over
# real HTTPS against the stand-in service and the ssh forward against a real
# sshd, each run by a script that starts those servers.
set(SERVICE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

pellucard_unit_test(service_unit_test
  SOURCES ${SERVICE_TEST_DIR}/session_messages_test.cpp ${SERVICE_TEST_DIR}/broker_and_update_test.cpp
    ${SERVICE_TEST_DIR}/worker_reports_test.cpp
  LIBS launcher_core)

# Integration tests: their scripts start the servers and run the binaries.
function(service_integration_binary name)
  add_executable(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/launcher/lib/console_test_main.cpp)
  target_link_libraries(${name} PRIVATE launcher_core GTest::gtest GTest::gmock)
endfunction()

service_integration_binary(service_https_test ${SERVICE_TEST_DIR}/https_test.cpp)
pellucard_script_test(service_https ${SERVICE_TEST_DIR}/https_test.sh TIMEOUT 120)

service_integration_binary(service_ssh_forward_test ${SERVICE_TEST_DIR}/ssh_forward_test.cpp)
pellucard_script_test(service_ssh_forward ${SERVICE_TEST_DIR}/ssh_forward_test.sh TIMEOUT 180)
