# Code selection and procedure entry and exit, as a target of their own so
# they can be built and run while other parts of the folder are mid-edit.
mips_gtest(select_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/select_eval.cpp ${CMAKE_CURRENT_SOURCE_DIR}/select_entry.cpp
  LIBS palvin_core binasm_testsupport)
add_dependencies(select_test mksymt)

# Entry and exit code run under qemu through the binasm harness.
mips_script_test(select_run ${CMAKE_CURRENT_SOURCE_DIR}/select_fixtures/select_run.sh)
