# The dynamic outputs: the GOT, .rel.dyn and .dynamic on hand-worked inputs,
# and dynamic executables and shared objects from cross-compiled objects
# read by GNU readelf and objdump and run under qemu.
if(TARGET telmar_core)
  mips_gtest(telmar_dynlink_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dynlink_test.cpp LIBS telmar_core)

  # The objects and C programs the run test links and runs, built once.
  set(DYNFX ${CMAKE_CURRENT_BINARY_DIR}/dynlinkfx)
  set(DYNSRC ${CMAKE_CURRENT_LIST_DIR}/dynlinkfx)
  set(DYNCC mips-linux-gnu-gcc -O1 -fcommon -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -c)
  set(DYNOUT)
  set(DYNCMDS)
  foreach(f start.S main.c twice.c x.c y.c stat.c d.c ud.c uses.c t.c m.c np.c ft.c ftmain.c calls.c hi.c himain.c)
    get_filename_component(b ${f} NAME_WE)
    list(APPEND DYNOUT ${DYNFX}/${b}.o)
    list(APPEND DYNCMDS COMMAND ${DYNCC} ${DYNSRC}/${f} -o ${DYNFX}/${b}.o)
  endforeach()
  add_custom_command(OUTPUT ${DYNOUT} ${DYNFX}/cstart.o ${DYNFX}/dl ${DYNFX}/gnu.exe ${DYNFX}/libgx.so ${DYNFX}/ftgnu.exe
    ${DYNFX}/callsgnu.exe ${DYNFX}/higgnu.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DYNFX}
    ${DYNCMDS}
    COMMAND ${DYNCC} ${CMAKE_CURRENT_LIST_DIR}/convgotfx/start.S -o ${DYNFX}/cstart.o
    COMMAND mips-linux-gnu-gcc ${DYNSRC}/dl.c -o ${DYNFX}/dl -ldl
    COMMAND mips-linux-gnu-gcc -O1 -fcommon -shared -fPIC -nostdlib -Wl,--hash-style=sysv -Wl,-soname,libx.so
            ${DYNSRC}/gx.c -o ${DYNFX}/libgx.so
    COMMAND mips-linux-gnu-ld -e __start ${DYNFX}/start.o ${DYNFX}/main.o ${DYNFX}/twice.o -o ${DYNFX}/gnu.exe
    COMMAND mips-linux-gnu-ld -e __start ${DYNFX}/start.o ${DYNFX}/ftmain.o ${DYNFX}/ft.o -o ${DYNFX}/ftgnu.exe
    COMMAND mips-linux-gnu-ld -e __start ${DYNFX}/start.o ${DYNFX}/calls.o -o ${DYNFX}/callsgnu.exe
    COMMAND mips-linux-gnu-ld -e __start ${DYNFX}/start.o ${DYNFX}/himain.o ${DYNFX}/hi.o -o ${DYNFX}/higgnu.exe
    DEPENDS ${DYNSRC}/start.S ${DYNSRC}/main.c ${DYNSRC}/twice.c ${DYNSRC}/x.c ${DYNSRC}/y.c
            ${DYNSRC}/stat.c ${DYNSRC}/dl.c ${DYNSRC}/d.c ${DYNSRC}/ud.c ${DYNSRC}/uses.c
            ${DYNSRC}/t.c ${DYNSRC}/m.c ${DYNSRC}/gx.c
            ${DYNSRC}/np.c ${DYNSRC}/ft.c ${DYNSRC}/ftmain.c ${DYNSRC}/calls.c ${DYNSRC}/hi.c ${DYNSRC}/himain.c ${CMAKE_CURRENT_LIST_DIR}/convgotfx/start.S
    COMMENT "Building the dynamic-link fixtures"
    VERBATIM)
  add_custom_target(telmar_dynlink_fixtures ALL DEPENDS ${DYNOUT} ${DYNFX}/cstart.o ${DYNFX}/dl ${DYNFX}/gnu.exe ${DYNFX}/libgx.so
    ${DYNFX}/ftgnu.exe ${DYNFX}/callsgnu.exe ${DYNFX}/higgnu.exe)
  add_dependencies(telmar_dynlink_fixtures elfpatch)
  mips_script_test(telmar_dynlink_run ${CMAKE_CURRENT_LIST_DIR}/dynlink_run.sh
    $<TARGET_FILE:telmar> $<TARGET_FILE:marlish> ${DYNSRC} ${DYNFX} $<TARGET_FILE:elfpatch>)
endif()
