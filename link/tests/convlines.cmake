# Line numbers of converted code end to end: a COFF object whose words each
# carry a line of their own, linked into dynamic executables with every
# rescheduling option, run under qemu and its line table read back.
if(TARGET telmar)
  mips_script_test(telmar_conv_lines_run ${CMAKE_CURRENT_LIST_DIR}/conv_lines_run.sh
    $<TARGET_FILE:telmar> $<TARGET_FILE:mkcoffobj> $<TARGET_FILE:linewalk>)
endif()
