# Helpers shared by every subsystem's CMakeLists.txt.

# Reference data of the tests, inside the repository; tests read it through
# tests/support/TestData.h.
set(VELMORA_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")
set(VELMORA_TEST_SUPPORT_DIR "${CMAKE_SOURCE_DIR}/tests/support")

# build/bin holds what a user runs (the product, its demos and tools) and
# what it loads; test programs and their helpers land in build/test-bin.
# Tests find the product through VELMORA_BIN_DIR and their helpers through
# VELMORA_TEST_BIN_DIR.
set(VELMORA_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/test-bin")
# A test program's own folder is its program folder: it sees the product's
# language files and skins there, as the program does.
file(MAKE_DIRECTORY "${VELMORA_TEST_BIN_DIR}")
foreach(_res Lng skins)
  file(CREATE_LINK "${CMAKE_BINARY_DIR}/bin/${_res}" "${VELMORA_TEST_BIN_DIR}/${_res}" SYMBOLIC)
endforeach()

# velmora_test_helper(<target> ...): a program or library that only tests run.
function(velmora_test_helper)
  foreach(t ${ARGN})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_TEST_BIN_DIR}
                          LIBRARY_OUTPUT_DIRECTORY ${VELMORA_TEST_BIN_DIR})
  endforeach()
endfunction()

# velmora_test_timeout(<test> <seconds>): the test's time-out, stretched in a
# ThreadSanitizer build, which slows the programs down five- to tenfold.
function(velmora_test_timeout name seconds)
  if(VELMORA_SANITIZE MATCHES "thread")
    math(EXPR seconds "${seconds} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds})
endfunction()

# velmora_test_folders(<test>): the test's own home, runtime folder and
# temporary folder inside the build (build/test-home/<test>), owner-only, in
# place of the user's: his registry and ini files under ~/.config, the named
# objects, print block and sockets in $XDG_RUNTIME_DIR, his session bus and
# his VELMORA_HOME are never reached by a test. Every test registered is
# given them; the test tests_own_folders checks that none was left out.
function(velmora_test_folders name)
  set(_own "${CMAKE_BINARY_DIR}/test-home/${name}")
  file(MAKE_DIRECTORY "${_own}/home" "${_own}/run" "${_own}/tmp")
  file(CHMOD "${_own}" "${_own}/home" "${_own}/run" "${_own}/tmp"
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "HOME=set:${_own}/home" "XDG_RUNTIME_DIR=set:${_own}/run" "TMPDIR=set:${_own}/tmp"
               "XDG_CONFIG_HOME=unset:" "XDG_DATA_HOME=unset:" "XDG_CACHE_HOME=unset:" "XDG_STATE_HOME=unset:"
               "DBUS_SESSION_BUS_ADDRESS=unset:" "VELMORA_HOME=unset:")
endfunction()

# velmora_test(<name> SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# One GoogleTest executable registered with CTest as one test.
function(velmora_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support velmora_own_folders GTest::gtest GTest::gtest_main
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELMORA_DATA_DIR="${VELMORA_DATA_DIR}"
                             VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VELMORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                             VELMORA_TEST_BIN_DIR="${VELMORA_TEST_BIN_DIR}")
  velmora_test_helper(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  velmora_test_timeout(${name} ${T_TIMEOUT})
  # Each test program gets a temporary folder of its own inside the build, so
  # that two checkouts running their tests at once never share files in /tmp.
  set(_tmp "${CMAKE_BINARY_DIR}/test-tmp/${name}")
  file(MAKE_DIRECTORY "${_tmp}")
  set(_env "TEST_TMPDIR=set:${_tmp}/")
  if(VELMORA_SANITIZE)
    # Leaks inside system libraries: tests/lsan.supp says which and why.
    list(APPEND _env "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${_env}")
  velmora_test_folders(${name})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# velmora_links_alone(<static library>): every object of the library linked
# into one program with nothing but the libraries it declares; a symbol that
# only a library above it defines fails the build. The test runs the program.
function(velmora_links_alone lib)
  add_executable(${lib}_links_alone ${CMAKE_SOURCE_DIR}/cmake/LinksAlone.cpp)
  target_link_libraries(${lib}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>" velmora_own_folders)
  velmora_test_helper(${lib}_links_alone)
  add_test(NAME ${lib}_links_alone COMMAND ${lib}_links_alone)
  velmora_test_folders(${lib}_links_alone)
endfunction()

# velmora_bench(<name> SOURCES ... LIBS ... [INCLUDES dir ...]): Google Benchmark,
# outside CTest. With VELMORA_BENCH on, a missing Google Benchmark stops configure.
function(velmora_bench name)
  if(NOT VELMORA_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${B_INCLUDES} ${CMAKE_SOURCE_DIR}/tests/bench)
  target_compile_definitions(${name} PRIVATE VELMORA_DATA_DIR="${VELMORA_DATA_DIR}" ${B_DEFINITIONS})
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# velmora_fuzz(<name> SOURCES ... LIBS ... [INCLUDES dir ...] [OPTIONS opt ...]):
# libFuzzer target, clang only, outside CTest. OPTIONS are extra compile options.
# None in a ThreadSanitizer build: the targets are built with AddressSanitizer,
# which cannot be linked beside it.
function(velmora_fuzz name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR VELMORA_SANITIZE MATCHES "thread")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;OPTIONS" ${ARGN})
  # The suite's LeakSanitizer suppressions (leaks inside system libraries,
  # such as fontconfig's first font lookup) built into every target, so that
  # a run stops only on leaks of ours.
  set(_supp "${CMAKE_BINARY_DIR}/fuzz/lsan_suppressions.cpp")
  file(STRINGS "${CMAKE_SOURCE_DIR}/tests/lsan.supp" _lines REGEX "^leak:")
  list(JOIN _lines "\\n" _text)
  file(CONFIGURE OUTPUT "${_supp}" CONTENT
       "// Made from tests/lsan.supp by velmora_fuzz.\nextern \"C\" const char* __lsan_default_suppressions() { return \"${_text}\\n\"; }\n")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  add_executable(${name} ${F_SOURCES} "${_supp}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined ${F_OPTIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # Fuzz targets share the tests' doubles (tests/support), as the suite's
  # replays of their bodies do.
  target_include_directories(${name} PRIVATE ${F_INCLUDES} ${VELMORA_TEST_SUPPORT_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# velmora_product_library(<target> EXPORTS <pattern> ...): a deliverable shared
# library exports its own API and nothing else. Its objects are built with
# hidden visibility and mark the exported functions; the static helpers it
# links (logger, tcpwire, packets, record core) stay inside it, so each
# library keeps its own logger; the version script keeps the standard
# library's template instances in. The platform layer is linked as shared
# libraries and is not copied in. The library stays mapped after its last
# dlclose (-z nodelete): its threads may outlive the caller's unload, and its
# connection table lives to process end. A test compares
# `nm -D --defined-only` with <folder>/exports/lib<target>.txt.
function(velmora_product_library target)
  cmake_parse_arguments(P "" "" "EXPORTS" ${ARGN})
  list(JOIN P_EXPORTS "; " _globals)
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  # Written only when it changes: a rewritten map relinks the library.
  file(CONFIGURE OUTPUT ${_map} CONTENT "{\n  global: ${_globals};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL" "LINKER:--version-script=${_map}"
                      "LINKER:-z,nodelete")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
  get_target_property(_dir ${target} SOURCE_DIR)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}>
            -DEXPECTED=${_dir}/exports/lib${target}.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
  velmora_test_folders(${target}_exports)
endfunction()
