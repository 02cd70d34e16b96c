# Literal pools, gp tables and compact relocations.
foreach(part pools gptables compact)
  mips_gtest(telmar_${part}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${part}_test.cpp
    LIBS telmar_core mips_fixtures)
endforeach()
