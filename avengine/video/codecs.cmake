# Video codecs: the codec interface, the encoder list and factories, MPEG-4
# over the built-in modules (xvidcore encoder, libavcodec decoder), WMV9 over
# the media objects.
find_library(XVIDCORE_LIBRARY xvidcore REQUIRED)
pkg_check_modules(AVVIDEO_FF REQUIRED IMPORTED_TARGET libavcodec libswscale libavutil)

set(AVVIDEO_CODEC_SOURCES
  VideoCodec.cpp
  VideoCodecFactory.cpp
  CodecModules.cpp
  XvidModules.cpp
  Mpeg4DecoderModule.cpp
  VideoCodecMpeg4RF.cpp
  WmvDmo.cpp
  VideoCodecWMV9.cpp
)
add_library(avvideocodec STATIC ${AVVIDEO_CODEC_SOURCES})
target_include_directories(avvideocodec PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/../../platform/include)
target_link_libraries(avvideocodec PUBLIC avlog velkernel veldmo PRIVATE ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_FF)
set_target_properties(avvideocodec PROPERTIES POSITION_INDEPENDENT_CODE ON)

velmora_test(video_codec_tests
  SOURCES
    tests/VideoTestPattern.cpp
    tests/VideoCodecFactoryTest.cpp
    tests/Mpeg4CodecTest.cpp
    tests/WmvCodecTest.cpp
    tests/YuvToBgraTest.cpp
  LIBS avvideocodec ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_FF)

# Decoder fuzzing (clang): the codec sources and the WMV decoder object are
# compiled into the target for its instrumentation. video_decoder_fuzz_seeds
# <folder> writes the seed corpus (fuzz/corpus) with our encoder.
set(AVVIDEO_DMO_SOURCES ${CMAKE_SOURCE_DIR}/platform/media/dmo.cpp ${CMAKE_SOURCE_DIR}/platform/media/wmvdec.cpp
    ${CMAKE_SOURCE_DIR}/platform/media/wmvenc.cpp ${CMAKE_SOURCE_DIR}/platform/media/wma.cpp
    ${CMAKE_SOURCE_DIR}/platform/media/mlang.cpp ${CMAKE_SOURCE_DIR}/platform/media/velsws.cpp)
pkg_check_modules(AVVIDEO_FUZZ_FF REQUIRED IMPORTED_TARGET libavcodec libswscale libavutil)
velmora_fuzz(video_decoder_fuzz
  SOURCES fuzz/video_decoder_fuzz.cpp fuzz/VideoDecoderInput.cpp ${AVVIDEO_CODEC_SOURCES} ${AVVIDEO_DMO_SOURCES}
  LIBS avlog velcom velkernel ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_FUZZ_FF
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
# The seed writer goes with the fuzz target (clang builds).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(video_decoder_fuzz_seeds fuzz/video_decoder_fuzz_seeds.cpp)
  target_link_libraries(video_decoder_fuzz_seeds PRIVATE avvideocodec)
  set_target_properties(video_decoder_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()

# Kept fuzz inputs (fuzz/regressions) and the seed corpus replayed in the
# ordinary suite.
velmora_test(video_decoder_regression_tests
  SOURCES tests/DecoderRegressionTest.cpp fuzz/VideoDecoderInput.cpp
  LIBS avvideocodec)
target_include_directories(video_decoder_regression_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)

velmora_bench(video_codec_bench SOURCES bench/video_codec_bench.cpp tests/VideoTestPattern.cpp
  LIBS avvideocodec ${XVIDCORE_LIBRARY} PkgConfig::AVVIDEO_FF)
