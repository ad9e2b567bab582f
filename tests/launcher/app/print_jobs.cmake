# Printing from end to end needs a display, a private sshd and a private
# cupsd, which the script starts around the program.
add_executable(print_jobs_test ${CMAKE_CURRENT_LIST_DIR}/print_jobs_test.cpp)
target_link_libraries(print_jobs_test PRIVATE launcher_core GTest::gtest)
add_dependencies(print_jobs_test launcher_pictures)
pellucard_add_test(print_jobs_test
  bash ${CMAKE_CURRENT_LIST_DIR}/print_jobs_test.sh $<TARGET_FILE:print_jobs_test>)
set_tests_properties(print_jobs_test PROPERTIES LABELS integration TIMEOUT 300
  ENVIRONMENT "SOURCE_DIR=${CMAKE_SOURCE_DIR}")

pellucard_unit_test(launcher_kept_documents_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kept_documents_test.cpp
  LIBS launcher_core)
