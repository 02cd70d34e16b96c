# Converted code end to end: hand-written relocation-free programs linked
# into dynamic executables, read by GNU objdump (and pellow for the symbolic
# tables) and run under qemu.
if(TARGET telmar)
  mips_script_test(telmar_conv_run ${CMAKE_CURRENT_LIST_DIR}/conv_run.sh
    $<TARGET_FILE:telmar> ${CMAKE_CURRENT_LIST_DIR}/convfx $<TARGET_FILE:pellow>)
endif()
