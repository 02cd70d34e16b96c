# Objects of the test-only COFF writer through pass 1's readers and merges.
mips_gtest(telmar_coffobj_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/coffobj_test.cpp LIBS telmar_core)
target_compile_definitions(telmar_coffobj_test PRIVATE MKCOFFOBJ="$<TARGET_FILE:mkcoffobj>"
  UCASM="$<TARGET_FILE:ucasm>")
add_dependencies(telmar_coffobj_test mkcoffobj ucasm)
