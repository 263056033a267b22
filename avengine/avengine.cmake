# libavengine.so with its 15 exports, over the controls (control/).
# The video engine's objects are linked in directly rather than from its
# archive: the archives' symbols all stay hidden, and the engine's own
# VIDEORenderEnablePostProc is one of the exports.
add_library(avengine SHARED ${CMAKE_CURRENT_SOURCE_DIR}/AvEngine.cpp $<TARGET_OBJECTS:avvideopipeline>)
target_include_directories(avengine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(avengine PRIVATE avcontrol avvideocodec velcom)
# The engine's own code stays inside; the 15 functions are all it exports.
set_target_properties(avengine PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
velmora_product_library(avengine EXPORTS OrvMedia_* VIDEORenderEnablePostProc)
