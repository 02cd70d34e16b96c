# The dynamic outputs: the GOT, .rel.dyn and .dynamic on hand-worked inputs,
# and dynamic executables and shared objects from cross-compiled objects
# read by GNU readelf and objdump and run under qemu.
if(TARGET telmar_core)
  mips_gtest(telmar_dynlink_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dynlink_test.cpp LIBS telmar_core)
  mips_script_test(telmar_dynlink_run ${CMAKE_CURRENT_LIST_DIR}/dynlink_run.sh
    $<TARGET_FILE:telmar> $<TARGET_FILE:marlish> ${CMAKE_CURRENT_LIST_DIR}/dynlinkfx)
endif()
