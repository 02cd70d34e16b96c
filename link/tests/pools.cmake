# Literal pools, gp tables and compact relocations.
foreach(part pools gptables compact)
  mips_gtest(telmar_${part}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${part}_test.cpp
    LIBS telmar_core mips_fixtures)
endforeach()

# ostrel's objects (pools from li.d/li.s, gp tables from .sdata) through
# telmar's first pass.
mips_script_test(telmar_ostrel_pools ${CMAKE_CURRENT_SOURCE_DIR}/ostrel_pools.sh)
