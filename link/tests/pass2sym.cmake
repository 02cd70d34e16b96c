# The pass-2 symbolic tables of an object of the test-only COFF writer.
mips_gtest(telmar_pass2sym_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pass2sym_test.cpp LIBS telmar_core)
target_compile_definitions(telmar_pass2sym_test PRIVATE
  MKCOFF="$<TARGET_FILE:mkcoffobj> ${PROJECT_SOURCE_DIR}/testsupport/coffobj/lines.desc")
add_dependencies(telmar_pass2sym_test mkcoffobj)
