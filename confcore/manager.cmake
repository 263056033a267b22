# Conference manager: libconfcore.so (Zel_CreateConfManager and
# Zel_DestroyConfManager), its tests against the conference-server double,
# its benchmark and the fuzz target of its receive path.
set(_cm ${CMAKE_CURRENT_SOURCE_DIR})

# The manager's objects, shared by the library and the unit tests.
add_library(confmanager_obj OBJECT ${_cm}/ConfManager.cpp ${_cm}/ConfUserList.cpp)
set_target_properties(confmanager_obj PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(confmanager_obj PUBLIC ${_cm} ${CMAKE_SOURCE_DIR}/platform/include)
target_link_libraries(confmanager_obj PUBLIC confpackets tcpwire clog velkernel Threads::Threads)

add_library(confcore SHARED $<TARGET_OBJECTS:confmanager_obj>)
target_include_directories(confcore PUBLIC ${_cm} ${CMAKE_SOURCE_DIR}/platform/include)
target_link_libraries(confcore PRIVATE confpackets tcpwire clog velkernel Threads::Threads)
velmora_product_library(confcore EXPORTS Zel_*)

# A second client in its own process, driven by the end-to-end test.
add_executable(confmgr_peer ${_cm}/tests/manager/confmgr_peer.cpp)
target_link_libraries(confmgr_peer PRIVATE confcore)
velmora_test_helper(confmgr_peer)

velmora_test(confmgr_tests
  SOURCES ${_cm}/tests/manager/ConfUserListTest.cpp ${_cm}/tests/manager/ConfManagerTest.cpp
          ${_cm}/tests/manager/ConfManagerPollTest.cpp ${_cm}/tests/manager/TwoClientTest.cpp
  LIBS confmanager_obj confserver_double)
add_dependencies(confmgr_tests confmgr_peer)

velmora_bench(confmgr_bench SOURCES ${_cm}/bench/confmgr_bench.cpp LIBS confmanager_obj confserver_double)

# Arbitrary packets through the receive path of Poll; confmgr_fuzz_seeds
# <folder> writes the seed corpus with the packet builders.
velmora_fuzz(confmgr_fuzz SOURCES ${_cm}/fuzz/confmgr_fuzz.cpp LIBS confmanager_obj)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(confmgr_fuzz_seeds ${_cm}/fuzz/confmgr_fuzz_seeds.cpp)
  target_link_libraries(confmgr_fuzz_seeds PRIVATE confpackets)
  set_target_properties(confmgr_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
