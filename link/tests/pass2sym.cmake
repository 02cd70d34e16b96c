# The pass-2 symbolic tables of the test-only writer's object.
mips_gtest(telmar_pass2sym_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pass2sym_test.cpp LIBS telmar_core)
target_compile_definitions(telmar_pass2sym_test PRIVATE MKCOFF="$<TARGET_FILE:ldfcn_mkcoff>")
add_dependencies(telmar_pass2sym_test ldfcn_mkcoff)
