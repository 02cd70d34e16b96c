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

foreach(part tables diag output options life pass1info pass2info)
  mips_gtest(telmar_${part}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${part}_test.cpp LIBS telmar_core)
  target_compile_definitions(telmar_${part}_test PRIVATE TELMAR_TEST_BIN="${TELMAR_TEST_BIN}")
  add_dependencies(telmar_${part}_test telmar_testdrv)
endforeach()

mips_gtest(telmar_elfinput_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/elfinput_test.cpp
  LIBS telmar_core mips_fixtures)
mips_gtest(telmar_sharedinfo_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sharedinfo_test.cpp
  LIBS telmar_core mips_fixtures)
