# The rectangle decoders: Tight, ZRLE, the pseudo-encodings and the rich cursor.
pellucard_unit_test(vncclient_decoders_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tight_encoding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zrle_encoding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pseudo_encodings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decoders_update_test.cpp
  LIBS vncclient)
