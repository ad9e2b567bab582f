# The RFB protocol core: connection, handshake, client messages, reader, Raw.
pellucard_unit_test(vncclient_protocol_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_conn_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pixel_format_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handshake_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_writer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/raw_encoding_test.cpp
  LIBS vncclient)

# The same package against TigerVNC's Xvnc on loopback.
pellucard_integration_test(vncclient_xvnc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xvnc_test.cpp
  LIBS vncclient
  TIMEOUT 120)
