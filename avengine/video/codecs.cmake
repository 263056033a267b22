# Video codecs: the codec interface, the encoder list and factories, MPEG-4
# over the built-in xvidcore modules, WMV9 over the media objects.
find_library(XVIDCORE_LIBRARY xvidcore REQUIRED)
pkg_check_modules(AVVIDEO_FF REQUIRED IMPORTED_TARGET libswscale libavutil)

set(AVVIDEO_CODEC_SOURCES
  VideoCodec.cpp
  VideoCodecFactory.cpp
  CodecModules.cpp
  XvidModules.cpp
  VideoCodecMpeg4RF.cpp
  WmvDmo.cpp
  VideoCodecWMV9.cpp
)
add_library(avvideocodec STATIC ${AVVIDEO_CODEC_SOURCES})
target_include_directories(avvideocodec PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/../../platform/include)
target_link_libraries(avvideocodec PUBLIC clog velkernel veldmo PRIVATE ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_FF)
set_target_properties(avvideocodec PROPERTIES POSITION_INDEPENDENT_CODE ON)

velmora_test(video_codec_tests
  SOURCES
    tests/VideoTestPattern.cpp
    tests/VideoCodecFactoryTest.cpp
    tests/Mpeg4CodecTest.cpp
    tests/WmvCodecTest.cpp
  LIBS avvideocodec PkgConfig::AVVIDEO_FF)
