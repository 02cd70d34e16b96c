# Section groups (COMDAT) and LSDA tables: assembler copies of one group
# and C++ inline functions and templates linked by telmar (static and
# dynamic programs, shared objects, -r output) and run under qemu beside
# GNU ld's links of the same objects.
if(TARGET telmar)
  mips_script_test(telmar_groups_run ${CMAKE_CURRENT_LIST_DIR}/groups_run.sh
    $<TARGET_FILE:telmar> ${CMAKE_CURRENT_LIST_DIR}/groupsfx ${CMAKE_CURRENT_LIST_DIR}/gccfx/dynstart.S)
  set_tests_properties(telmar_groups_run PROPERTIES TIMEOUT 600)
endif()
