# Pass 2's units: relocation, the symbolic tables and the load maps, each
# on hand-made objects and tables.
foreach(part relocate loadmap symtab2 pass2)
  mips_gtest(telmar_${part}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${part}_test.cpp LIBS telmar_core)
endforeach()
