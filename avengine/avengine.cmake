# The media controls, the play control and the video objects over the audio
# stream (audio/), the transport (media/) and the video
# engine (avvideopipeline) (avcontrol, static, shared by the library and its tests),
# and libavengine.so with its 15 exports.
set(_m ${CMAKE_CURRENT_SOURCE_DIR}/media)
add_library(avcontrol STATIC
  ${_m}/VideoApi.cpp
  ${_m}/VideoPlayoutCache.cpp
  ${_m}/VideoRemote.cpp
  ${_m}/VideoLocal.cpp
  ${_m}/MediaControlLink.cpp
  ${_m}/MediaControl.cpp
  ${_m}/MediaControlLite.cpp
  ${_m}/MediaPlayControl.cpp)
target_include_directories(avcontrol PUBLIC ${_m} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(avcontrol PUBLIC avaudiostream avmedia avvideopipeline tcpwire avlog veluser velkernel Threads::Threads)
set_target_properties(avcontrol PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The video engine's objects are linked in directly rather than from its
# archive: the archives' symbols all stay hidden, and the engine's own
# VIDEORenderEnablePostProc is one of the exports.
add_library(avengine SHARED ${CMAKE_CURRENT_SOURCE_DIR}/AvEngine.cpp $<TARGET_OBJECTS:avvideopipeline>)
target_include_directories(avengine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(avengine PRIVATE avcontrol avvideocodec velcom)
target_compile_definitions(avengine PRIVATE AVMEDIA_HAVE_CLOG=1)
# The engine's own code stays inside; the 15 functions are all it exports.
set_target_properties(avengine PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
velmora_product_library(avengine EXPORTS OrvMedia_* VIDEORenderEnablePostProc)

include(${_m}/tests/control_tests.cmake)

velmora_bench(control_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media/bench/control_bench.cpp
              LIBS avcontrol mediaserver_doubles)

# Fuzz targets (clang): the remote view's packet path and the control's
# dispatch. The code under test is compiled into each target so that it
# carries the fuzzer's coverage instrumentation. Their bodies are replayed
# over regression inputs by media_control_tests.
velmora_fuzz(fuzz_video_remote
  SOURCES ${_m}/fuzz/fuzz_video_remote.cpp ${_m}/VideoRemote.cpp ${_m}/VideoPlayoutCache.cpp ${_m}/FecDecoder.cpp
  LIBS avcontrol)
velmora_fuzz(fuzz_control_dispatch
  SOURCES ${_m}/fuzz/fuzz_control_dispatch.cpp ${_m}/MediaControl.cpp ${_m}/MediaControlLink.cpp
          ${_m}/MediaProtocol.cpp ${_m}/StreamControl.cpp
  LIBS avcontrol)
