# Renderers, snapshots, the preview render list, the frame queue and the
# thread base of the video side.
add_library(avvideorender STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VideoRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoThread.cpp)
set_target_properties(avvideorender PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(avvideorender PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(avvideorender PUBLIC avpicture velmedia veluser velgdi velkernel)

velmora_test(video_render_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/RenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/QueueThreadTest.cpp
  LIBS avvideorender)
target_include_directories(video_render_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/picture/tests)

velmora_bench(video_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/video_bench.cpp LIBS avvideorender)
