pellucard_unit_test(launcher_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp
  LIBS launcher_core)
