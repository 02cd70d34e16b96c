# The driver, the binasm files and the listing: unit tests, and end-to-end
# runs of palvin on ucode fixtures written as text ucode.
mips_gtest(driver_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/driver/options_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/driver/binasm_file_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/driver/listing_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/driver/run_test.cpp
  LIBS palvin_core binasm_testsupport ucode_testsupport)
add_dependencies(driver_test mksymt)

mips_script_test(palvin_golden ${PROJECT_SOURCE_DIR}/testsupport/golden/run_golden.sh
  --prepare ${CMAKE_CURRENT_SOURCE_DIR}/driver/prepare.sh
  ${CMAKE_CURRENT_SOURCE_DIR}/driver/golden $<TARGET_FILE_DIR:palvin>)

# Fuzzing inputs that once drew a sanitizer report from palvin.
mips_script_test(palvin_fuzz_inputs ${CMAKE_CURRENT_SOURCE_DIR}/driver/fuzz_inputs.sh)
