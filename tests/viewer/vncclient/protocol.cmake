# The RFB protocol core: handshake, client messages, reader, Raw.
pellucard_unit_test(vncclient_protocol_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/handshake_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_messages_test.cpp
  LIBS vncclient)
