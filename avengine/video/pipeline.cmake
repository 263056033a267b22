# Video pipelines and the video engine API: frame pacing and rate control,
# the capture-and-encode pipeline, decode-and-render entries, render table.
add_library(avvideopipeline STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EncodeRateControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoRenderDec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoCapEncDS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoEngineCapture.cpp)
set_target_properties(avvideopipeline PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(avvideopipeline PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(avvideopipeline PUBLIC avvideocapture avvideorender avvideocodec avlog velcom)

velmora_test(video_pipeline_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/PacingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RenderDecTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/VideoEngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CapEncTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/EndToEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/VideoTestPattern.cpp
  LIBS avvideopipeline PkgConfig::AVVIDEO_FF ${XVIDCORE_LIBRARY})

# libavcodec: the decode-alone partner of the seventeen entries.
pkg_check_modules(AVVIDEO_BENCH_FF REQUIRED IMPORTED_TARGET libavcodec libswscale libavutil)
velmora_bench(video_pipeline_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/video_pipeline_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/VideoTestPattern.cpp
  LIBS avvideopipeline ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_BENCH_FF)
