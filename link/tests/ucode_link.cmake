# The ucode link mode on objects of the test-only COFF writer made from
# ucasm text, read back with the ucode reader, kimber and the symbol-table
# routines; one link goes on through palvin and runs under qemu-mips.
mips_gtest(telmar_ucode_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ucode_link_test.cpp
  LIBS telmar_core platform_symtab ucode_testsupport testsupport_oracle)
target_compile_definitions(telmar_ucode_link_test PRIVATE MKCOFFOBJ="$<TARGET_FILE:mkcoffobj>"
  UCASM="$<TARGET_FILE:ucasm>" KIMBER="$<TARGET_FILE:kimber>")
add_dependencies(telmar_ucode_link_test mkcoffobj ucasm kimber palvin binasm2gas)
