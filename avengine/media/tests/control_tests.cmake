# Tests of the media controls, the video objects and the exports. The server
# doubles and the video-call double are defined under tests/ (later in the
# build), so they are linked by name.
velmora_test(media_control_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ControlTestUtil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaControlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoObjectsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FuzzRegressionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineVideoTest.cpp
  LIBS avcontrol mediaserver_doubles videoapi_double tapewrite tapeplay)
target_include_directories(media_control_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../fuzz)
set_tests_properties(media_control_tests PROPERTIES ENVIRONMENT "VELMORA_DISPLAY=headless")

velmora_test(avengine_export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportsTest.cpp
  LIBS avengine velkernel velmedia)
set(_platform_libs)
foreach(_p velkernel velnet velgdi veluser veldisplay velmedia velcom veldmo)
  if(TARGET ${_p})
    string(APPEND _platform_libs " '$<TARGET_FILE:${_p}>'")
  endif()
endforeach()
target_compile_definitions(avengine_export_tests PRIVATE AVENGINE_SO="$<TARGET_FILE:avengine>"
                           VELMORA_PLATFORM_LIBS="${_platform_libs}")
set_tests_properties(avengine_export_tests PROPERTIES ENVIRONMENT "VELMORA_DISPLAY=headless")
