# The expression operators, loads and stores: unit tests on hand-built
# trees, and ucode fixtures run under qemu-mips and qemu-mipsel with listing
# goldens.
mips_gtest(ops_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ops_select.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ops_loadstore.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ops_pairs.cpp
  LIBS palvin_core)
target_link_libraries(ops_test PRIVATE GTest::gmock)
mips_script_test(ops_qemu ${CMAKE_CURRENT_SOURCE_DIR}/ops_fixtures/ops_qemu.sh)
