# Camera capture: the capture graph around one camera, format negotiation
# and preset sizes, crossbar input selection.
add_library(avvideocapture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DSCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrossbarRouter.cpp)
set_target_properties(avvideocapture PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(avvideocapture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(avvideocapture PUBLIC veldshow avlog velkernel)

# Manual check of a real camera (the README names it among the hand checks).
add_executable(capture_probe ${CMAKE_CURRENT_LIST_DIR}/tools/capture_probe.cpp)
target_link_libraries(capture_probe PRIVATE avvideocapture)

velmora_test(video_capture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CaptureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CrossbarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CaptureTestUtil.cpp
  LIBS avvideocapture)

pkg_check_modules(AVCAPTURE_BENCH REQUIRED IMPORTED_TARGET libswscale libjpeg)
velmora_bench(capture_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/capture_bench.cpp
  LIBS avvideocapture PkgConfig::AVCAPTURE_BENCH)
