# Set lowering, label optimisation and cross jumping, as a target of their
# own so they can be built and run while other parts of the folder are
# mid-edit.
mips_gtest(flow_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sets_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/labelopt_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/crossjump_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/crossjump_shared_test.cpp
  LIBS palvin_core)

# Dumps of palvin runs on ucode fixtures, and set and flow code run under
# qemu against C references.
mips_script_test(flow_e2e ${CMAKE_CURRENT_SOURCE_DIR}/flow_fixtures/flow_e2e.sh)

# Sets as long as palvin lowers run under qemu against C; longer ones and the
# fuzzing inputs that ran palvin out of time, memory or stack are refused.
mips_script_test(flow_bigsets ${CMAKE_CURRENT_SOURCE_DIR}/flow_fixtures/bigsets_e2e.sh)
