# ELF outputs: the layout's big-endian fixtures and little-endian copies of
# two of them, linked with -elf and read back by GNU readelf and objdump.
set(ELFOUT_FX ${CMAKE_CURRENT_BINARY_DIR}/layoutfx)
set(ELFOUT_FLAGS -EL -O0 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -fcommon -c)
add_custom_command(OUTPUT ${ELFOUT_FX}/start_el.o ${ELFOUT_FX}/lmain_el.o ${ELFOUT_FX}/gp8.o
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ELFOUT_FX}
  COMMAND mips-linux-gnu-gcc ${ELFOUT_FLAGS} ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
          -o ${ELFOUT_FX}/start_el.o
  COMMAND mips-linux-gnu-gcc ${ELFOUT_FLAGS} ${CMAKE_CURRENT_SOURCE_DIR}/layoutfx/lmain.c
          -o ${ELFOUT_FX}/lmain_el.o
  COMMAND mips-linux-gnu-gcc -O2 -G8 -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c
          ${CMAKE_CURRENT_SOURCE_DIR}/elfoutfx/gp8.c -o ${ELFOUT_FX}/gp8.o
  DEPENDS ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
          ${CMAKE_CURRENT_SOURCE_DIR}/elfoutfx/gp8.c
          ${CMAKE_CURRENT_SOURCE_DIR}/layoutfx/lmain.c
  COMMENT "Building the little-endian ELF-output fixtures"
  VERBATIM)
add_custom_target(telmar_elfout_fixtures DEPENDS ${ELFOUT_FX}/start_el.o ${ELFOUT_FX}/lmain_el.o
  ${ELFOUT_FX}/gp8.o)

mips_gtest(telmar_elfout_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/elfout_test.cpp LIBS telmar_core)
target_compile_definitions(telmar_elfout_test PRIVATE LAYFX_DIR="${ELFOUT_FX}" P1FX_DIR="${ELFOUT_FX}")
add_dependencies(telmar_elfout_test telmar_layout_fixtures telmar_elfout_fixtures)

# Static programs from gcc objects linked by telmar -elf, GNU ld and ld.lld,
# run under qemu in both byte orders (link/tests/elfrunfx).
mips_script_test(telmar_elfrun ${CMAKE_CURRENT_SOURCE_DIR}/elfrun.sh ${CMAKE_CURRENT_BINARY_DIR}/bin/telmar
  $<TARGET_FILE:elfpatch> ${CMAKE_CURRENT_SOURCE_DIR}/elfrunfx)
add_custom_target(telmar_elfrun_deps ALL DEPENDS minirt elfpatch telmar_testdrv)
