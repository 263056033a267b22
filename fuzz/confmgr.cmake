# Conference manager: arbitrary packets through the receive path of Poll.
# confmgr_fuzz_seeds <folder> writes the seed corpus with the packet builders.
velmora_fuzz(confmgr_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/confmgr_fuzz.cpp LIBS confmanager_obj)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(confmgr_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/confmgr_fuzz_seeds.cpp)
  target_link_libraries(confmgr_fuzz_seeds PRIVATE confpackets)
  set_target_properties(confmgr_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
