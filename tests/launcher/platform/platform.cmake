pellucard_unit_test(launcher_machine_id_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_id_test.cpp
  LIBS launcher_core)

pellucard_unit_test(launcher_listening_sockets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/listening_sockets_test.cpp
  LIBS launcher_core)
