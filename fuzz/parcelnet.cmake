# parcelnet: the receive path's message parsers and the gzip decoder.
find_package(ZLIB REQUIRED)
velmora_fuzz(parcelnet_fuzz SOURCES ${CMAKE_SOURCE_DIR}/parcelnet/fuzz/parcelnet_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/parcelnet/ZipFile.cpp
  LIBS velkernel ZLIB::ZLIB
  INCLUDES ${CMAKE_SOURCE_DIR}/parcelnet ${CMAKE_SOURCE_DIR}/platform/include)
