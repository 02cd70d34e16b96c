# Whole links of gcc objects beyond the static run: relocatable outputs
# linked again (with the overflow form of 70000 text relocations).
mips_script_test(telmar_relink ${CMAKE_CURRENT_SOURCE_DIR}/relink.sh ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar
  $<TARGET_FILE:elfpatch> ${CMAKE_CURRENT_SOURCE_DIR}/elfrunfx)
