#include <gtest/gtest.h>

#include <cstring>

#include "CodecModules.h"
#include "VideoCodecFactory.h"

TEST(EncoderList, NamesAndCodecsByIndex) {
  EXPECT_EQ(GetEncoderCount(), 4);
  struct Case {
    int index;
    unsigned len;
    int nameResult;
    const char* name;
    int codecResult;
    int codec;
  } cases[] = {
      {0, 9, 0, nullptr, 1, 2},  // "MPEG4 VBR" is nine characters: no room for the NUL
      {0, 10, 9, "MPEG4 VBR", 1, 2},
      {1, 64, 9, "MPEG4 CBR", 1, 2},
      {2, 10, 8, "H264 VBR", 1, 1},  // codec 1 (WMV9) whatever the name says
      {3, 9, 8, "H264 CBR", 1, 1},
      {3, 8, 0, nullptr, 1, 1},
      {4, 64, 0, nullptr, 0, -7},
      {-1, 64, 0, nullptr, 0, -7},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetEncoderName(c.index, buf, c.len), c.nameResult) << c.index << "/" << c.len;
    if (c.name)
      EXPECT_STREQ(buf, c.name);
    else
      EXPECT_EQ(buf[0], '#') << "buffer touched";
    int codec = -7;
    EXPECT_EQ(GetEncoderCodec(c.index, &codec), c.codecResult) << c.index;
    EXPECT_EQ(codec, c.codec) << c.index;
  }
}

TEST(CodecFactory, UnknownCodecsNullAndDestroy) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = 176;
  bi.biHeight = 144;
  bi.biPlanes = 1;
  bi.biBitCount = 12;
  bi.biCompression = VideoFourCC("I420");
  VIDEO_CODE_PARAM param{};
  param.nFrameRate = 15;
  ASSERT_EQ(LoadCodecModules(), 1);
  for (int codec : {0, 3, -1, 255}) {
    EXPECT_EQ(CreateVideoEncoder(codec, &bi, &param), nullptr) << codec;
    EXPECT_EQ(CreateVideoDecoder(codec, &bi), nullptr) << codec;
  }
  CVideoEncoder* enc = CreateVideoEncoder(2, &bi, &param);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(enc->GetCodecType(), 2);
  EXPECT_TRUE(DestroyVideoCodec(&enc));
  EXPECT_EQ(enc, nullptr);
  EXPECT_FALSE(DestroyVideoCodec(&enc));  // holds NULL: nothing happens
  CVideoDecoder* none = nullptr;
  EXPECT_FALSE(DestroyVideoCodec(&none));
  VIDEO_CODE_FRAME frame{};
  EXPECT_FALSE(RunVideoCodec(static_cast<CVideoEncoder*>(nullptr), &frame));
  EXPECT_FALSE(RunVideoCodec(static_cast<CVideoDecoder*>(nullptr), &frame));
  UnloadCodecModules();
}
