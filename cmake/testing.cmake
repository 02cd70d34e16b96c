# mips_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable registered as one CTest entry; tests run from a
# scratch directory of their own so nothing they write lands in the tree.
function(mips_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MIPS_SRC_DIR=${PROJECT_SOURCE_DIR};MIPS_BIN_DIR=${PROJECT_BINARY_DIR};TMPDIR=${work}")
endfunction()

# mips_script_test(<name> <script> [args...]): an end-to-end test driven by a
# shell script that runs the real programs.  The script sees the tree and the
# build folder through MIPS_SRC_DIR and MIPS_BIN_DIR.
function(mips_script_test name script)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND bash ${script} ${ARGN} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MIPS_SRC_DIR=${PROJECT_SOURCE_DIR};MIPS_BIN_DIR=${PROJECT_BINARY_DIR};TMPDIR=${work}")
endfunction()
