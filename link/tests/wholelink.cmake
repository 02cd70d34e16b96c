# Whole links of gcc objects beyond the static run: relocatable outputs
# linked again (with the overflow form of 70000 text relocations).
mips_script_test(telmar_relink ${CMAKE_CURRENT_SOURCE_DIR}/relink.sh ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar
  $<TARGET_FILE:elfpatch> ${CMAKE_CURRENT_SOURCE_DIR}/elfrunfx)

# palvin's whole-program suite linked by telmar over the freestanding
# run-time (binasm_run.sh with LINKER=telmar): through ostrel at -O2
# big-endian and through GNU as at -O1 little-endian; the suites of
# codegen and asm/tests keep the GNU-ld links as the reference.  The third
# writes MIPS COFF executables, turned into ELF by objcopy to run.
function(telmar_suite name endian palvin_options assembler linker)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/codegen/tests/programs/programs.sh
    WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "MIPS_SRC_DIR=${PROJECT_SOURCE_DIR};MIPS_BIN_DIR=${PROJECT_BINARY_DIR};TMPDIR=${work};LINKER=${linker};BINASM_ASSEMBLER=${assembler};OSTREL_OPTIONS=;PALVIN_OPTIONS=${palvin_options};PROGRAMS_ENDIANS=${endian}")
endfunction()
telmar_suite(telmar_suite_programs_ostrel EB -O2 ostrel telmar)
telmar_suite(telmar_suite_programs_gas EL -O1 gas telmar)
telmar_suite(telmar_suite_programs_coff EL -O3 ostrel telmar-coff)

# The load maps, output files, a far jump and malformed inputs on whole links.
mips_script_test(telmar_wholecases ${CMAKE_CURRENT_SOURCE_DIR}/wholecases.sh ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar
  ${CMAKE_CURRENT_BINARY_DIR}/layoutfx)

# gcc's default objects (no .mdebug, .text.startup, .rodata.str1.4,
# .rodata.cst8) linked statically by telmar alone at -O0/-O1/-O2 in both
# byte orders, run under qemu beside GNU ld's link; and the refusals of
# .init_array and of R_MIPS_GOT16.
mips_script_test(telmar_gcc_static ${CMAKE_CURRENT_SOURCE_DIR}/gccstatic_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar ${CMAKE_CURRENT_SOURCE_DIR}/gccfx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S)

# The ABI-flags record of telmar's programs against GNU ld's, derived and
# refused; the dumper, size, strip and zalto reading such programs.
mips_script_test(telmar_abiflags ${CMAKE_CURRENT_SOURCE_DIR}/abiflags_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar $<TARGET_FILE:pellow> $<TARGET_FILE:size> $<TARGET_FILE:strip>
  $<TARGET_FILE:zalto> ${CMAKE_CURRENT_SOURCE_DIR}/gccfx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S)

# The inputs' ISA kept in the outputs, in both byte orders: ELF header flags
# and relocatable outputs' ABI flags beside GNU ld's for a table of -march
# mixes (and the mixes refused), dynamic outputs' flags, a -mnan=2008
# program's NaNs, calls into MIPS16 and microMIPS code (jalx, low bits of
# their addresses) run under qemu beside GNU ld's link, directly and through
# telmar -r; and the refusals of what cannot be linked right (a j across
# modes, a jalx to standard code, MIPS16 relocation types, MIPS16 and
# microMIPS objects and a -r output of MIPS II code in a dynamic link).
mips_script_test(telmar_isa_modes ${CMAKE_CURRENT_SOURCE_DIR}/isamode_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar ${CMAKE_CURRENT_SOURCE_DIR}/isamodefx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
  ${CMAKE_CURRENT_SOURCE_DIR}/gccfx/dynstart.S)

# The demo's doubles program, built by the tool chain alone, against the host.
mips_script_test(telmar_demo_floats ${CMAKE_CURRENT_SOURCE_DIR}/demo_floats.sh)

# gcc's non-PIC objects linked dynamically by telmar alone against the cross
# C library's libc.so.6 and a shared object of telmar's with a function
# table, in both byte orders, run under qemu beside GNU ld's dynamic link;
# and the refusal of an undefined symbol in a dynamic executable.
mips_script_test(telmar_gcc_dynamic ${CMAKE_CURRENT_SOURCE_DIR}/gccdyn_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar ${CMAKE_CURRENT_SOURCE_DIR}/gccfx)

# gcc objects with .mdebug (-O2, and with -ffunction-sections
# -fdata-sections) linked statically by telmar: the programs run as GNU
# ld's, and the ELF .symtab, the .mdebug symbols and the procedure
# descriptors hold the addresses the programs print; and the refusal of
# sections that need more than 16-byte alignment.
mips_script_test(telmar_gcc_mdebug ${CMAKE_CURRENT_SOURCE_DIR}/gccmdebug_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar $<TARGET_FILE:pellow> ${CMAKE_CURRENT_SOURCE_DIR}/gccfx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S)

# Relocatable outputs keep their inputs' symbols that are not global (two
# files with static procedures and data of the same names, and procedures
# that only the symbol table tells apart): .symtab beside GNU ld -r's, the
# places, GNU ld's and telmar's programs of the output, and shared objects
# of the ELF and MIPS COFF outputs, in both byte orders under qemu.
mips_script_test(telmar_relocatable_locals ${CMAKE_CURRENT_SOURCE_DIR}/rlocal_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar $<TARGET_FILE:pellow> ${CMAKE_CURRENT_SOURCE_DIR}/rlocalfx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
  ${CMAKE_CURRENT_SOURCE_DIR}/gccfx/dynstart.S)

# Programs and shared objects name their procedures: the inputs' static
# procedures and objects and every symbol's size in .symtab, against GNU
# ld's static link, for static, dynamic (converted) and shared-object links
# and a MIPS COFF input; the places and return addresses the programs print
# lie inside the symbols, in both byte orders under qemu.
mips_script_test(telmar_program_symbols ${CMAKE_CURRENT_SOURCE_DIR}/progsyms_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar ${CMAKE_CURRENT_SOURCE_DIR}/progsymsfx
  ${PROJECT_SOURCE_DIR}/testsupport/minirt/minirt.c ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
  ${CMAKE_CURRENT_SOURCE_DIR}/gccfx/dynstart.S)

# The global symbols' type, binding, visibility and size in -r output of C
# and C++ objects against GNU ld -r's, and in dynamic programs against GNU
# ld's, in both byte orders.
mips_script_test(telmar_global_symbols ${CMAKE_CURRENT_SOURCE_DIR}/rglobals_run.sh
  ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar ${CMAKE_CURRENT_SOURCE_DIR}/rglobalsfx
  ${CMAKE_CURRENT_SOURCE_DIR}/gccfx/dynstart.S)
