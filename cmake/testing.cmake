# mips_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable registered as one CTest entry; tests run from a
# scratch directory of their own so nothing they write lands in the tree.
function(mips_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Test bodies are long runs of assertion macros that execute little of their
  # own: unoptimised they compile several times faster under the sanitizers.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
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

# mips_xvfb_test(<name> DEPTH <bits> COMMAND <cmd> [args...]): a test that
# runs under an X server of its own (testsupport/xvfb's runner starts Xvfb
# with -displayfd at the given depth and stops it however the test ends).
# mips_xvfb_gtest(<name> DEPTH <bits> SOURCES ... LIBS ...) does the same for
# a GoogleTest executable.
function(mips_xvfb_test name)
  cmake_parse_arguments(ARG "" "DEPTH" "COMMAND" ${ARGN})
  if(NOT ARG_DEPTH)
    set(ARG_DEPTH 24)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND $<TARGET_FILE:xvfb_run> ${ARG_DEPTH} ${ARG_COMMAND} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MIPS_SRC_DIR=${PROJECT_SOURCE_DIR};MIPS_BIN_DIR=${PROJECT_BINARY_DIR};TMPDIR=${work}")
endfunction()

function(mips_xvfb_gtest name)
  cmake_parse_arguments(ARG "" "DEPTH" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Test bodies are long runs of assertion macros that execute little of their
  # own: unoptimised they compile several times faster under the sanitizers.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  mips_xvfb_test(${name} DEPTH ${ARG_DEPTH} COMMAND $<TARGET_FILE:${name}>)
endfunction()

# mips_ucode_programs(<prefix> <folder>): one test per case folder under
# <folder> (prog.u or the prog.u.sh that writes it, prog.sym, prog.c,
# expect.stdout): the program goes
# through palvin with no option, -O0 and -O2 and through loopopt first, then
# ostrel and telmar, and runs under qemu-mips (testsupport/ucrun).  A case
# folder may name its own modes in a file `modes` (run_case.sh's words,
# blank-separated; a line starting with # is a comment).
function(mips_ucode_programs prefix folder)
  file(GLOB cases RELATIVE ${folder} ${folder}/*/prog.u ${folder}/*/prog.u.sh)
  set(dirs)
  foreach(c ${cases})
    get_filename_component(dir ${c} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  if(dirs)
    list(REMOVE_DUPLICATES dirs)
  endif()
  foreach(dir ${dirs})
    set(name ${prefix}_${dir})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
    file(MAKE_DIRECTORY ${work})
    set(modes)
    if(EXISTS ${folder}/${dir}/modes)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/${dir}/modes)
      file(STRINGS ${folder}/${dir}/modes lines REGEX "^[^#]")
      foreach(line ${lines})
        separate_arguments(words UNIX_COMMAND "${line}")
        list(APPEND modes ${words})
      endforeach()
    endif()
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/testsupport/ucrun/run_case.sh ${folder}/${dir}
      ${modes} WORKING_DIRECTORY ${work})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "TMPDIR=${work};UCASM=$<TARGET_FILE:ucasm>;MKSYMT=$<TARGET_FILE:mksymt>;TXT2BINASM=$<TARGET_FILE:txt2binasm>;PALVIN=$<TARGET_FILE:palvin>;OSTREL=$<TARGET_FILE:ostrel>;TELMAR=$<TARGET_FILE:telmar>;LOOPOPT=$<TARGET_FILE:loopopt>;YONDLE=$<TARGET_FILE:yondle>")
  endforeach()
endfunction()
