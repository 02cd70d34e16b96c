# Jump optimisation end to end on objects from GNU as, checked with objdump
# and run under qemu-mips beside GNU ld's link.
mips_script_test(telmar_jmpopt_run ${CMAKE_CURRENT_LIST_DIR}/jmpopt_run.sh $<TARGET_FILE:telmar>
  $<TARGET_FILE:elfpatch> ${CMAKE_CURRENT_LIST_DIR}/jmpoptfx)
