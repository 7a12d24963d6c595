# Prints the C compiler that cmake/mingw-w64-x86_64.cmake chooses, so that the
# scripts building Windows libraries for it use the same one:
#   cmake -P cmake/mingw_c_compiler.cmake
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_C_COMPILER}")
