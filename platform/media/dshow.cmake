# The capture graph: filters, graph, builder, sample grabber, the device
# enumerator, and the cameras behind it (V4L2 nodes, virtual cameras).
pkg_check_modules(VELDSHOW_DEPS REQUIRED IMPORTED_TARGET libavcodec libavformat libswresample libswscale libavutil libjpeg)
add_library(veldshow STATIC dshow.cpp dshow_file.cpp dshow_capture.cpp dshow_filters.cpp vcam.cpp v4l2.cpp)
target_include_directories(veldshow PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/../include)
target_link_libraries(veldshow PUBLIC velcom velmedia velkernel PRIVATE PkgConfig::VELDSHOW_DEPS)
set_target_properties(veldshow PROPERTIES POSITION_INDEPENDENT_CODE ON)

velmora_test(dshow_tests SOURCES tests/DShowTest.cpp tests/V4l2Test.cpp LIBS veldshow)

# Device buffers (V4L2 frames, DV frames), clang only.
velmora_fuzz(camera_frame_fuzz SOURCES fuzz/camera_frame_fuzz.cpp LIBS veldshow INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
