# telmar's tests.  telmar_testdrv is telmar with its default directories
# under the current directory and test settings standing in for the passes
# still to come; tests run it as "telmar" and "corvin" through links in
# bin/, so messages show the plain program name.
add_executable(telmar_testdrv ${CMAKE_CURRENT_SOURCE_DIR}/testdrv.cpp)
target_link_libraries(telmar_testdrv PRIVATE telmar_core)
set(TELMAR_TEST_BIN ${CMAKE_CURRENT_BINARY_DIR}/bin)
add_custom_command(TARGET telmar_testdrv POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TELMAR_TEST_BIN}
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:telmar_testdrv> ${TELMAR_TEST_BIN}/telmar
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:telmar_testdrv> ${TELMAR_TEST_BIN}/corvin)

mips_script_test(telmar_golden ${PROJECT_SOURCE_DIR}/testsupport/golden/run_golden.sh
  ${CMAKE_CURRENT_SOURCE_DIR}/golden ${TELMAR_TEST_BIN})

foreach(part tables diag output options life pass1info pass2info inputfile)
  mips_gtest(telmar_${part}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${part}_test.cpp LIBS telmar_core)
  target_compile_definitions(telmar_${part}_test PRIVATE TELMAR_TEST_BIN="${TELMAR_TEST_BIN}")
  add_dependencies(telmar_${part}_test telmar_testdrv)
endforeach()

mips_gtest(telmar_elfinput_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/elfinput_test.cpp
  LIBS telmar_core mips_fixtures)
mips_gtest(telmar_sharedinfo_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharedinfo_test.cpp
  LIBS telmar_core mips_fixtures)

# Pass 1's fixtures: small C objects from the cross compiler and archives of
# them made by the ECOFF archiver (with its table of contents) and by GNU ar.
set(P1FX ${CMAKE_CURRENT_BINARY_DIR}/pass1fx)
set(P1SRC ${CMAKE_CURRENT_SOURCE_DIR}/pass1fx)
set(P1FLAGS -O0 -G0 -mno-abicalls -fno-pic -march=mips1 -mfp32 -Wa,-mdebug -fcommon -c)
set(P1OBJS main f1 f2 f3 dup weak com8 com16 reffoo)
set(P1OUT)
set(P1CMDS)
foreach(o IN LISTS P1OBJS)
  list(APPEND P1OUT ${P1FX}/${o}.o)
  list(APPEND P1CMDS COMMAND mips-linux-gnu-gcc ${P1FLAGS} ${P1SRC}/${o}.c -o ${P1FX}/${o}.o)
endforeach()
add_custom_command(
  OUTPUT ${P1OUT} ${P1FX}/f2_le.o ${P1FX}/libx.a ${P1FX}/libg.a ${P1FX}/liblong.a
  COMMAND ${CMAKE_COMMAND} -E make_directory ${P1FX}
  ${P1CMDS}
  COMMAND mipsel-linux-gnu-gcc ${P1FLAGS} ${P1SRC}/f2.c -o ${P1FX}/f2_le.o
  COMMAND ${CMAKE_COMMAND} -E rm -f ${P1FX}/libx.a ${P1FX}/libg.a ${P1FX}/liblong.a
  COMMAND ar --target=ecoff-bigmips rcs ${P1FX}/libx.a ${P1FX}/f3.o ${P1FX}/f2.o ${P1FX}/f1.o
  COMMAND mips-linux-gnu-ar rcs ${P1FX}/libg.a ${P1FX}/f3.o ${P1FX}/f2.o ${P1FX}/f1.o
  COMMAND ${CMAKE_COMMAND} -E copy ${P1FX}/f1.o ${P1FX}/a_member_with_a_long_name.o
  COMMAND ar --target=ecoff-bigmips rcs ${P1FX}/liblong.a ${P1FX}/a_member_with_a_long_name.o
          ${P1FX}/f2.o
  DEPENDS ${P1SRC}/main.c ${P1SRC}/f1.c ${P1SRC}/f2.c ${P1SRC}/f3.c ${P1SRC}/dup.c ${P1SRC}/weak.c
          ${P1SRC}/com8.c ${P1SRC}/com16.c ${P1SRC}/reffoo.c
  COMMENT "Building pass 1 fixtures with the cross tools"
  VERBATIM)
add_custom_target(telmar_pass1_fixtures DEPENDS ${P1OUT} ${P1FX}/libx.a)

mips_gtest(telmar_pass1_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pass1_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/resolve_test.cpp LIBS telmar_core ucode mips_fixtures)
target_compile_definitions(telmar_pass1_test PRIVATE P1FX_DIR="${P1FX}")
add_dependencies(telmar_pass1_test telmar_pass1_fixtures)
