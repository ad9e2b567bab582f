# The rectangle decoders: Tight, ZRLE, the pseudo-encodings and the rich cursor.
pellucard_unit_test(vncclient_decoders_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tight_encoding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zrle_encoding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pseudo_encodings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decoders_update_test.cpp
  LIBS vncclient)

# The reader under libFuzzer (clang). scripts/fuzz.sh configures a build with
# the sanitizer flags for every object and runs it for a bounded time.
if(PELLUCARD_FUZZ)
  add_executable(vncclient_reader_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/reader_fuzz.cpp)
  target_include_directories(vncclient_reader_fuzz PRIVATE ${PELLUCARD_TEST_DIR}/lib)
  target_link_libraries(vncclient_reader_fuzz PRIVATE vncclient)
  target_link_options(vncclient_reader_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()

# The decoders against TigerVNC's Xvnc on loopback, compared with xwd, and the
# viewer's framebuffer after the same updates, compared with the decoders.
pellucard_integration_test(vncclient_xvnc_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xvnc_decode_test.cpp
  LIBS viewerapp
  TIMEOUT 120)
