# parcelnet: the receive path's message parsers and the gzip decoder.
if(TARGET parcelnet_obj)
  find_package(ZLIB REQUIRED)
  velmora_fuzz(parcelnet_fuzz SOURCES ${CMAKE_SOURCE_DIR}/parcelnet/fuzz/parcelnet_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/parcelnet/ZipFile.cpp
    LIBS velkernel ZLIB::ZLIB)
  if(TARGET parcelnet_fuzz)
    target_include_directories(parcelnet_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/parcelnet ${CMAKE_SOURCE_DIR}/platform/include)
  endif()
endif()
