# Branches, traps and checks, conversions, compare-and-branch expansions
# and double-word operations on register pairs.

# The sequences built from hand-chosen registers and run under qemu.
add_executable(branch_seqgen ${CMAKE_CURRENT_SOURCE_DIR}/branch_seqgen.cpp)
target_link_libraries(branch_seqgen PRIVATE palvin_core binasm_testsupport)
mips_script_test(branch_seq ${CMAKE_CURRENT_SOURCE_DIR}/branch_fixtures/branch_seq.sh)

# Ucode fixtures compiled by palvin and run under qemu, with the listing
# shapes the code selection promises.
mips_script_test(branch_qemu ${CMAKE_CURRENT_SOURCE_DIR}/branch_fixtures/branch_qemu.sh)

# The records of the operations on hand-built trees and registers.
mips_gtest(branch_unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/branch_unit.cpp LIBS palvin_core)
