# telmar: its passes as a library (so tests can run the driver with the
# default directories and hooks of their own) and a short main over them;
# corvin is the same program under its second name.
add_library(telmar_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pass1info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfinput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inputfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/abiflags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pass2info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pass1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fdmerge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ucquery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coffhdr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfhdr.cpp)
target_include_directories(telmar_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(telmar_core PUBLIC link_lists obj platform_base platform_rt platform_pending platform_ldfcn
  platform_gptab ucode)

add_executable(telmar ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(telmar PRIVATE telmar_core)
add_custom_command(TARGET telmar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink telmar $<TARGET_FILE_DIR:telmar>/corvin)
