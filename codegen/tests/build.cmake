# Tree building: the parameter words and virtual registers as units, the
# tree dumps of the fixtures in build_fixtures/ built in-process, and
# end-to-end runs of palvin on the same fixtures (dumps, the ucode dump read
# back by kimber, malformed inputs).
mips_gtest(build_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/build_tree_unit.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/build_pdefs_unit.cpp
  LIBS palvin_core)
target_compile_definitions(build_test PRIVATE
  BUILD_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/build_fixtures"
  UCASM_PATH="$<TARGET_FILE:ucasm>")
add_dependencies(build_test ucasm)

mips_script_test(build_e2e ${CMAKE_CURRENT_SOURCE_DIR}/build_fixtures/build_e2e.sh)
