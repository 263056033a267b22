# Sound devices and the audio engine: device lists, capture and playback
# over waveIn/waveOut, mixer volume, frame pairing for the echo canceller,
# device control and the engine. Needs the sound devices of the platform.
add_library(avaudioengine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DSoundDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DevControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioEngine.cpp)
target_include_directories(avaudioengine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(avaudioengine PUBLIC avaudio avvoice avmedia velmedia velkernel)
set_target_properties(avaudioengine PROPERTIES POSITION_INDEPENDENT_CODE ON)

velmora_test(audio_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/EngineTestUtil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioDeviceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DSoundDeviceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/VolumeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioProcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DevControlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioEngineTest.cpp
  LIBS avaudioengine)
# The hidden message windows and the desktop window need no screen.
set_tests_properties(audio_engine_tests PROPERTIES ENVIRONMENT "VELMORA_DISPLAY=headless")

velmora_bench(audioengine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/audioengine_bench.cpp LIBS avaudioengine)

# The playout of a received stream under lateness, stalls and loss, between
# two engines set up as the programs set up their sound.
velmora_bench(playout_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/playout_bench.cpp LIBS avaudioengine
  INCLUDES ${CMAKE_SOURCE_DIR}/avengine/control/bench)
