# Helpers shared by every subsystem's CMakeLists.txt.

# Folder of the reference data, beside the repository (../shared/data).
get_filename_component(VELMORA_DATA_DIR "${CMAKE_SOURCE_DIR}/../shared/data" ABSOLUTE)

# velmora_test(<name> SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# One GoogleTest executable registered with CTest as one test.
function(velmora_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELMORA_DATA_DIR="${VELMORA_DATA_DIR}"
                             VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# velmora_bench(<name> SOURCES ... LIBS ... [INCLUDES dir ...]): Google Benchmark,
# outside CTest. With VELMORA_BENCH on, a missing Google Benchmark stops configure.
function(velmora_bench name)
  if(NOT VELMORA_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${B_INCLUDES})
  target_compile_definitions(${name} PRIVATE VELMORA_DATA_DIR="${VELMORA_DATA_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# velmora_fuzz(<name> SOURCES ... LIBS ... [INCLUDES dir ...] [OPTIONS opt ...]):
# libFuzzer target, clang only, outside CTest. OPTIONS are extra compile options.
function(velmora_fuzz name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined ${F_OPTIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
