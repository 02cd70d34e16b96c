# Tree translation, common subexpressions and virtual registers: unit tests
# on trees built directly, and dumps of palvin runs on ucode fixtures.
mips_gtest(translate_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/translate_rewrite_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/translate_cse_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/translate_proc_test.cpp
  LIBS palvin_core)

mips_script_test(translate_e2e ${CMAKE_CURRENT_SOURCE_DIR}/translate_fixtures/translate_e2e.sh)
