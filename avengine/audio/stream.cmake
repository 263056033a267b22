# The audio stream: local frames as stream packets, received packets to the
# engine's sources, loss reports, local audio for the recorder.
add_library(avaudiostream STATIC ${CMAKE_CURRENT_LIST_DIR}/AudioStream.cpp)
target_include_directories(avaudiostream PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(avaudiostream PUBLIC avaudioengine avmedia)
set_target_properties(avaudiostream PROPERTIES POSITION_INDEPENDENT_CODE ON)

velmora_test(audio_stream_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioStreamTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/EngineTestUtil.cpp
  LIBS avaudiostream)
target_include_directories(audio_stream_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
