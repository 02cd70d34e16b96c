# The layout's tests: small C objects from the cross compiler linked with
# the shared fixtures' start.S (with its symbolic tables), read back with libobj's readers and the
# ECOFF-reading objdump of binutils-multiarch.
set(LAYFX ${CMAKE_CURRENT_BINARY_DIR}/layoutfx)
set(LAYSRC ${CMAKE_CURRENT_SOURCE_DIR}/layoutfx)
set(LAYFLAGS -O0 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -fcommon -c)
set(LAYOBJS lmain undef weakref com6 com8 com1 endref ansiref bigdata)
set(LAYOUT_OBJS)
set(LAYOUT_CMDS)
foreach(o IN LISTS LAYOBJS)
  list(APPEND LAYOUT_OBJS ${LAYFX}/${o}.o)
  list(APPEND LAYOUT_CMDS COMMAND mips-linux-gnu-gcc ${LAYFLAGS} ${LAYSRC}/${o}.c -o ${LAYFX}/${o}.o)
endforeach()
list(TRANSFORM LAYOBJS PREPEND ${LAYSRC}/ OUTPUT_VARIABLE LAYOUT_SRCS)
list(TRANSFORM LAYOUT_SRCS APPEND .c)
add_custom_command(OUTPUT ${LAYOUT_OBJS} ${LAYFX}/start.o
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LAYFX}
  ${LAYOUT_CMDS}
  COMMAND mips-linux-gnu-gcc ${LAYFLAGS} ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
          -o ${LAYFX}/start.o
  DEPENDS ${LAYOUT_SRCS} ${PROJECT_SOURCE_DIR}/testsupport/fixtures/start.S
  COMMENT "Building the layout fixtures with the cross tools"
  VERBATIM)
add_custom_target(telmar_layout_fixtures DEPENDS ${LAYOUT_OBJS})

# The fixture program at -G 0 and -G 8, with symbolic tables, for the whole
# static link run under qemu.
set(FXSRC ${PROJECT_SOURCE_DIR}/testsupport/fixtures)
set(RUNFLAGS -O0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -fcommon -c)
add_custom_command(OUTPUT ${LAYFX}/fx1_g0.o ${LAYFX}/fx2_g0.o ${LAYFX}/fx1_g8.o ${LAYFX}/fx2_g8.o
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LAYFX}
  COMMAND mips-linux-gnu-gcc ${RUNFLAGS} -G0 ${FXSRC}/fx1.c -o ${LAYFX}/fx1_g0.o
  COMMAND mips-linux-gnu-gcc ${RUNFLAGS} -G0 ${FXSRC}/fx2.c -o ${LAYFX}/fx2_g0.o
  COMMAND mips-linux-gnu-gcc ${RUNFLAGS} -G8 ${FXSRC}/fx1.c -o ${LAYFX}/fx1_g8.o
  COMMAND mips-linux-gnu-gcc ${RUNFLAGS} -G8 ${FXSRC}/fx2.c -o ${LAYFX}/fx2_g8.o
  DEPENDS ${FXSRC}/fx1.c ${FXSRC}/fx2.c
  COMMENT "Building the fixture program for the static link run"
  VERBATIM)
add_custom_target(telmar_static_run_fixtures ALL
  DEPENDS ${LAYFX}/fx1_g0.o ${LAYFX}/fx1_g8.o ${LAYFX}/start.o)
add_dependencies(telmar_static_run_fixtures elfpatch telmar_testdrv)
mips_script_test(telmar_static_run ${CMAKE_CURRENT_SOURCE_DIR}/static_run.sh ${CMAKE_CURRENT_BINARY_DIR}/bin
  $<TARGET_FILE:elfpatch> ${LAYFX})

mips_gtest(telmar_layout_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layout_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/coffhdr_test.cpp LIBS telmar_core)
target_compile_definitions(telmar_layout_test PRIVATE LAYFX_DIR="${LAYFX}" P1FX_DIR="${LAYFX}")
add_dependencies(telmar_layout_test telmar_layout_fixtures)
