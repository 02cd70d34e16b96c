# Symbols and initialised data, literal pools, constant folding and frame
# offsets, as a target of their own so they can be built and run while other
# parts of the folder are mid-edit.
mips_gtest(data_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/symbols_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/pools_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/fold_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/frame_test.cpp
  LIBS palvin_core)

# A declarations-only ucode file through palvin, its listing and the bytes
# the cross assembler makes of its GNU-assembler form.
mips_script_test(data_decls_e2e ${CMAKE_CURRENT_SOURCE_DIR}/data_fixtures/decls_e2e.sh)

# Initialised data many times the size of the record buffer, through palvin
# and the cross assembler.
mips_script_test(data_bulk_e2e ${CMAKE_CURRENT_SOURCE_DIR}/data_fixtures/bulk_e2e.sh)
