# The unwind tables: .eh_frame records, call-frame programs, LSDAs and the
# search table on hand-worked bytes; and programs and shared objects of gcc
# objects with unwind tables linked by telmar, unwound under qemu beside
# GNU ld's links.
if(TARGET telmar_core)
  mips_gtest(telmar_ehframe_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ehframe_test.cpp LIBS telmar_core)
endif()
if(TARGET telmar)
  mips_script_test(telmar_unwind_run ${CMAKE_CURRENT_LIST_DIR}/unwind_run.sh
    $<TARGET_FILE:telmar> ${CMAKE_CURRENT_LIST_DIR}/unwindfx ${CMAKE_CURRENT_LIST_DIR}/gccfx/dynstart.S
    ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c $<TARGET_FILE:fdecheck>)
  set_tests_properties(telmar_unwind_run PROPERTIES TIMEOUT 600)
endif()
# Frame descriptions that cover their whole converted procedure, FDEs
# without an LSDA, LSDA relocations outside .eh_frame; fdecheck over every
# output.
if(TARGET telmar)
  mips_script_test(telmar_unwind_tables_run ${CMAKE_CURRENT_LIST_DIR}/unwind_tables_run.sh
    $<TARGET_FILE:telmar> $<TARGET_FILE:fdecheck> ${CMAKE_CURRENT_LIST_DIR}/unwindfx)
  set_tests_properties(telmar_unwind_tables_run PROPERTIES TIMEOUT 300)
endif()
