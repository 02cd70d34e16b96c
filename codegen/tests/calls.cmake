# Calls, parameters, register variables, block moves and block
# comparisons: unit tests of the handlers, and end-to-end runs of palvin's
# code under qemu (calls called from and calling C, block moves against
# memcpy and memcmp, the whole-program suite in programs/).
mips_gtest(calls_units
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/calls_units.cpp
  LIBS palvin_core)

# Writes the block move and comparison fixtures.
add_executable(calls_blockgen ${CMAKE_CURRENT_SOURCE_DIR}/calls_fixtures/blockgen.cpp)

# Under qemu: the guard that checks the callee-saved registers, procedures
# calling each other and C, and block moves and comparisons of 1 to 40
# bytes against memcpy and memcmp.
set(CALLS_E2E ${CMAKE_CURRENT_SOURCE_DIR}/calls_fixtures/calls_e2e.sh)
mips_script_test(calls_guard ${CALLS_E2E} guard)
mips_script_test(calls_e2e ${CALLS_E2E} calls)
mips_script_test(calls_blocks ${CALLS_E2E} blocks)

# The whole-program suite: every program of programs/ at every level, with
# and without label optimisation and cross jumping, on both byte orders.
file(GLOB CALLS_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/*.u)
foreach(program ${CALLS_PROGRAMS})
  get_filename_component(name ${program} NAME_WE)
  mips_script_test(programs_${name} ${CMAKE_CURRENT_SOURCE_DIR}/programs/programs.sh ${name})
endforeach()

# Damaged copies of the fixtures: palvin ends with its own status and the
# sanitizers stay silent.  Eight copies per program at two levels: the
# palvin fuzzing harness covers damage at large, this the whole program.
mips_script_test(calls_malformed ${CMAKE_CURRENT_SOURCE_DIR}/calls_fixtures/malformed.sh 8)
