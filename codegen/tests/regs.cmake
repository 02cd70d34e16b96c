# The register manager and the spill temporaries, as a target of their own
# so they can be built and run while other parts of the folder are mid-edit.
mips_gtest(regs_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/regs_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/temps_test.cpp
  LIBS palvin_core)
