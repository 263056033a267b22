#include <gtest/gtest.h>

#include <xvid.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CodecModules.h"
#include "VideoCodecFactory.h"
#include "VideoTestPattern.h"

namespace {

constexpr int kCifW = 352, kCifH = 288, kQcifW = 176, kQcifH = 144;

BITMAPINFOHEADER Format(int w, int h, DWORD compression, int bits) { return VideoFormat(w, h, compression, bits); }
CVideoEncoder* Enc(BITMAPINFOHEADER in, VIDEO_CODE_PARAM p) { return CreateVideoEncoder(2, &in, &p); }
DWORD FourCC(const char* s) { return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24; }
BITMAPINFOHEADER I420(int w, int h) { return Format(w, h, VideoFourCC("I420"), 12); }

VIDEO_CODE_PARAM Param(int mode, int fps, int keyint, int vbrQuality, int bitRate) {
  VIDEO_CODE_PARAM p{};
  p.EncodeMode = mode;
  p.nFrameRate = fps;
  p.nKeyFrameInterval = keyint;
  p.nVBRQuality = vbrQuality;
  p.nQuality = 80;
  p.nBitRate = bitRate;
  p.nSizeType = 1;
  return p;
}

struct Coded {
  std::vector<uint8_t> bytes;
  bool key;
};

// Codes one frame; an empty result when Compress fails.
Coded Encode(CVideoEncoder* enc, std::vector<uint8_t> in, UINT cap = 1 << 20) {
  std::vector<uint8_t> out(cap);
  VIDEO_CODE_FRAME f{};
  f.pIn = in.data();
  f.unInLen = UINT32(in.size());
  f.pOut = out.data();
  f.unOutCap = cap;
  if (!RunVideoCodec(enc, &f)) return {{}, false};
  out.resize(f.unOutLen);
  return {out, f.bKeyFrame != 0};
}

bool Decode(CVideoDecoder* dec, std::vector<uint8_t> coded, std::vector<uint8_t>& out) {
  VIDEO_CODE_FRAME f{};
  f.pIn = coded.data();
  f.unInLen = UINT32(coded.size());
  f.pOut = out.data();
  return RunVideoCodec(dec, &f) != 0;
}

class Mpeg4Codec : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadCodecModules(), 1); }
  void TearDown() override {
    CodecModulesTest_Hide(nullptr);
    while (CodecModules().nUsers > 0) UnloadCodecModules();
  }
};

// Quantiser of each coded frame of a stream, as a bare xvidcore decoder reads it.
struct QuantReader {
  void* handle = nullptr;
  QuantReader(int w, int h) {
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    create.width = w;
    create.height = h;
    xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
    handle = create.handle;
  }
  ~QuantReader() { xvid_decore(handle, XVID_DEC_DESTROY, nullptr, nullptr); }
  int Read(const std::vector<uint8_t>& coded) {
    std::vector<uint8_t> bs(coded.begin() + 1, coded.end());
    bs.resize(bs.size() + 16);
    int pos = 0, remain = int(coded.size()) - 1;
    while (remain > 0) {
      xvid_dec_frame_t f{};
      f.version = XVID_VERSION;
      f.bitstream = bs.data() + pos;
      f.length = remain;
      f.output.csp = XVID_CSP_NULL;
      xvid_dec_stats_t st{};
      st.version = XVID_VERSION;
      int used = xvid_decore(handle, XVID_DEC_DECODE, &f, &st);
      if (used <= 0) break;
      if (st.type > 0) return st.data.vop.qscale ? st.data.vop.qscale[0] : -2;
      pos += used;
      remain -= used;
    }
    return -1;
  }
};

}  // namespace

TEST_F(Mpeg4Codec, ConstantRateCifQualityAndRate) {
  BITMAPINFOHEADER in = I420(kCifW, kCifH);
  CVideoEncoder* enc = Enc(in, Param(1, 15, 15, 0, 256000));
  CVideoDecoder* dec = CreateVideoDecoder(2, &in);
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(dec, nullptr);
  const int frames = 300;
  size_t bytes = 0;
  double psnr = 0;
  std::vector<uint8_t> pic(kCifW * kCifH * 3 / 2);
  for (int n = 0; n < frames; ++n) {
    std::vector<uint8_t> src = PatternI420(kCifW, kCifH, n);
    Coded c = Encode(enc, src);
    ASSERT_FALSE(c.bytes.empty()) << n;
    EXPECT_EQ(c.bytes[0], 1) << "YUV input is top row first";
    if (n % 15 == 0) {
      EXPECT_TRUE(c.key) << n;
    }
    bytes += c.bytes.size();
    ASSERT_TRUE(Decode(dec, c.bytes, pic)) << n;
    psnr += PsnrY(src.data(), pic.data(), kCifW, kCifH);
  }
  double kbps = bytes * 8.0 / (frames / 15.0) / 1000.0;
  psnr /= frames;
  RecordProperty("psnr_y", std::to_string(psnr));
  RecordProperty("kbit_s", std::to_string(kbps));
  EXPECT_GE(psnr, 40.0);
  EXPECT_NEAR(kbps, 256.0, 256.0 * 0.3);
  DestroyVideoCodec(&enc);
  DestroyVideoCodec(&dec);
}

TEST_F(Mpeg4Codec, VariableRateQuantiserFromQuality) {
  BITMAPINFOHEADER in = I420(kCifW, kCifH);
  struct Case {
    int quality, quant;
  } cases[] = {{0, 31}, {50, 17}, {100, 2}};
  size_t previous = 0;
  for (const Case& c : cases) {
    CVideoEncoder* enc = Enc(in, Param(0, 15, 15, c.quality, 0));
    ASSERT_NE(enc, nullptr);
    size_t total = 0;
    QuantReader reader(kCifW, kCifH);
    for (int n = 0; n < 4; ++n) {
      Coded coded = Encode(enc, PatternI420(kCifW, kCifH, n));
      ASSERT_FALSE(coded.bytes.empty());
      EXPECT_EQ(reader.Read(coded.bytes), c.quant) << c.quality << " frame " << n;
      total += coded.bytes.size();
    }
    EXPECT_GT(total, previous) << "quality " << c.quality << ": a lower quantiser gives larger frames";
    previous = total;
    DestroyVideoCodec(&enc);
  }
}

TEST_F(Mpeg4Codec, KeyFrameIntervals) {
  struct Case {
    int fps, keyint, expected;
  } cases[] = {{0, 10, 15}, {25, 0, 25}, {15, 7, 7}};
  BITMAPINFOHEADER in = I420(kQcifW, kQcifH);
  for (const Case& c : cases) {
    CVideoEncoder* enc = Enc(in, Param(1, c.fps, c.keyint, 0, 128000));
    ASSERT_NE(enc, nullptr);
    int sinceKey = 0;
    for (int n = 0; n < 2 * c.expected + 1; ++n) {
      Coded coded = Encode(enc, PatternI420(kQcifW, kQcifH, n));
      ASSERT_FALSE(coded.bytes.empty());
      if (n % c.expected == 0) {
        EXPECT_TRUE(coded.key) << c.fps << "/" << c.keyint << " frame " << n;
      }
      sinceKey = coded.key ? 0 : sinceKey + 1;
      EXPECT_LT(sinceKey, c.expected);
    }
    if (c.keyint == 10) {
      // Frame 10 is not forced: the interval is 15 whatever was asked.
      CVideoEncoder* again = Enc(in, Param(1, 0, 10, 0, 128000));
      for (int n = 0; n <= 10; ++n) {
        Coded coded = Encode(again, PatternI420(kQcifW, kQcifH, n));
        if (n == 10) {
          EXPECT_FALSE(coded.key);
        }
      }
      DestroyVideoCodec(&again);
    }
    DestroyVideoCodec(&enc);
  }
}

// The engine's post-processing level 100 leaves the picture as decoded: our
// I420 output equals a bare xvidcore decode without post-processing, key and
// predicted pictures alike (a stray transform difference would drift and
// grow over the predicted ones), coarse and fine.
TEST_F(Mpeg4Codec, LevelHundredIsThePictureAsDecoded) {
  struct Case {
    int w, h, quality;
  } cases[] = {{kQcifW, kQcifH, 10}, {kCifW, kCifH, 80}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER in = I420(c.w, c.h);
    CVideoEncoder* enc = Enc(in, Param(0, 15, 15, c.quality, 0));
    CVideoDecoder* dec = CreateVideoDecoder(2, &in);
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    create.width = c.w;
    create.height = c.h;
    xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
    for (int n = 0; n < 20; ++n) {
      Coded coded = Encode(enc, PatternI420(c.w, c.h, n));
      std::vector<uint8_t> ours(c.w * c.h * 3 / 2), bare(ours.size());
      ASSERT_TRUE(Decode(dec, coded.bytes, ours));
      BareXvidDecode(create.handle, coded.bytes, bare.data(), c.w, 0);
      EXPECT_EQ(ours, bare) << c.w << "x" << c.h << " frame " << n;
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    DestroyVideoCodec(&enc);
    DestroyVideoCodec(&dec);
  }
}

// The decoder module's own planes (at the strides it reports) hold the
// picture it copies into planes the caller gives; levels above 100 give
// xvidcore's deblocked pictures.
TEST_F(Mpeg4Codec, DecoderModulePlanesAndDeblocking) {
  const int w = kQcifW, h = kQcifH;
  BITMAPINFOHEADER in = I420(w, h);
  CVideoEncoder* enc = Enc(in, Param(0, 15, 15, 10, 0));  // coarse: deblocking shows
  ASSERT_NE(enc, nullptr);
  std::vector<Coded> stream;
  for (int n = 0; n < 6; ++n) stream.push_back(Encode(enc, PatternI420(w, h, n)));
  DestroyVideoCodec(&enc);
  const CodecModuleTable t = CodecModules();
  struct Case {
    int level, xvidFlags;
  } cases[] = {{100, 0}, {101, XVID_DEBLOCKY | XVID_DEBLOCKUV}};
  for (const Case& c : cases) {
    VIDEO_DEC_CONTEXT own{}, given{};
    own.width = given.width = w;
    own.height = given.height = h;
    ASSERT_EQ(t.video_dec_open(&own), 0);
    ASSERT_EQ(t.video_dec_open(&given), 0);
    t.video_dec_set_pp(&own, c.level);
    t.video_dec_set_pp(&given, c.level);
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    create.width = w;
    create.height = h;
    xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
    for (size_t n = 0; n < stream.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "level " << c.level << " frame " << n);
      std::vector<uint8_t> planes(w * h * 3 / 2), fromOwn(planes.size()), bare(planes.size());
      for (VIDEO_DEC_CONTEXT* ctx : {&own, &given}) {
        ctx->bitstream = stream[n].bytes.data() + 1;
        ctx->bitstream_length = uint32_t(stream[n].bytes.size() - 1);
        ctx->y = ctx->u = ctx->v = nullptr;
      }
      given.y = planes.data(), given.u = planes.data() + w * h, given.v = planes.data() + w * h * 5 / 4;
      ASSERT_EQ(t.video_dec_frame(&own), 0);
      ASSERT_EQ(t.video_dec_frame(&given), 0);
      EXPECT_EQ(given.y, planes.data());
      EXPECT_EQ(given.y_stride, 0);  // given planes: width and width / 2
      EXPECT_EQ(given.uv_stride, 0);
      // The module's own planes, at the strides it reports.
      const int ys = VideoDecYStride(own), uvs = VideoDecUvStride(own);
      ASSERT_GE(ys, w);
      ASSERT_GE(uvs, w / 2);
      for (int r = 0; r < h; ++r) std::memcpy(&fromOwn[r * w], own.y + r * ys, w);
      for (int r = 0; r < h / 2; ++r) {
        std::memcpy(&fromOwn[w * h + r * (w / 2)], own.u + r * uvs, w / 2);
        std::memcpy(&fromOwn[w * h * 5 / 4 + r * (w / 2)], own.v + r * uvs, w / 2);
      }
      EXPECT_EQ(fromOwn, planes);
      BareXvidDecode(create.handle, stream[n].bytes, bare.data(), w, c.xvidFlags);
      EXPECT_EQ(planes, bare);
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    t.video_dec_close(&own);
    t.video_dec_close(&given);
  }
}

// A window redraws its last picture from the decoder's planes after a frame
// that failed (one of another picture size, or damaged): the failure leaves
// that picture where it was.
TEST_F(Mpeg4Codec, FailedFramesLeaveTheLastPicture) {
  auto firstFrame = [&](int w, int h) {
    BITMAPINFOHEADER in = I420(w, h);
    CVideoEncoder* enc = Enc(in, Param(0, 15, 15, 80, 0));
    Coded c = Encode(enc, PatternI420(w, h, 3));
    DestroyVideoCodec(&enc);
    return c.bytes;
  };
  std::vector<uint8_t> cif = firstFrame(kCifW, kCifH), qcif = firstFrame(kQcifW, kQcifH);
  std::vector<uint8_t> damaged(64, 0x5A);  // no picture in it
  const CodecModuleTable t = CodecModules();
  VIDEO_DEC_CONTEXT ctx{};
  ctx.width = kCifW;
  ctx.height = kCifH;
  ASSERT_EQ(t.video_dec_open(&ctx), 0);
  auto decode = [&](const std::vector<uint8_t>& coded) {
    ctx.bitstream = coded.data() + 1;
    ctx.bitstream_length = uint32_t(coded.size() - 1);
    ctx.y = ctx.u = ctx.v = nullptr;
    return t.video_dec_frame(&ctx);
  };
  ASSERT_EQ(decode(cif), 0);
  const uint8_t* y = ctx.y;
  std::vector<uint8_t> before(y, y + size_t(kCifW) * kCifH);
  EXPECT_LT(decode(qcif), 0);
  EXPECT_LT(decode(damaged), 0);
  std::vector<uint8_t> after(y, y + before.size());
  EXPECT_TRUE(before == after);
  t.video_dec_close(&ctx);
}

TEST_F(Mpeg4Codec, OrientationByteAndFlip) {
  // A picture whose displayed top row is white and the rest dark.
  std::vector<uint8_t> yuv(kQcifW * kQcifH * 3 / 2, 128);
  std::memset(yuv.data(), 30, kQcifW * kQcifH);
  std::memset(yuv.data(), 235, kQcifW * 2);
  struct Case {
    const char* name;
    BITMAPINFOHEADER format;
    std::vector<uint8_t> input;
    BYTE marker;
  } cases[] = {
      {"RGB24", Format(kQcifW, kQcifH, BI_RGB, 24), ConvertI420(yuv, kQcifW, kQcifH, "RGB24"), 0},
      {"YUY2", Format(kQcifW, kQcifH, VideoFourCC("YUY2"), 16), ConvertI420(yuv, kQcifW, kQcifH, "YUY2"), 1},
  };
  for (Case& c : cases) {
    CVideoEncoder* enc = Enc(c.format, Param(0, 15, 15, 100, 0));
    ASSERT_NE(enc, nullptr) << c.name;
    Coded coded = Encode(enc, c.input);
    ASSERT_FALSE(coded.bytes.empty()) << c.name;
    EXPECT_EQ(coded.bytes[0], c.marker) << c.name;
    DestroyVideoCodec(&enc);

    // RGB output is bottom row first: the white row is the last in memory.
    BITMAPINFOHEADER rgb = Format(kQcifW, kQcifH, BI_RGB, 24);
    CVideoDecoder* dec = CreateVideoDecoder(2, &rgb);
    std::vector<uint8_t> out(kQcifW * kQcifH * 3);
    ASSERT_TRUE(Decode(dec, coded.bytes, out)) << c.name;
    EXPECT_GT(out[(kQcifH - 1) * kQcifW * 3 + 30], 200) << c.name;
    EXPECT_LT(out[30], 60) << c.name;
    DestroyVideoCodec(&dec);

    // YUV output is top row first.
    BITMAPINFOHEADER i420 = I420(kQcifW, kQcifH);
    dec = CreateVideoDecoder(2, &i420);
    std::vector<uint8_t> planes(kQcifW * kQcifH * 3 / 2);
    ASSERT_TRUE(Decode(dec, coded.bytes, planes)) << c.name;
    EXPECT_GT(planes[10], 200) << c.name;
    EXPECT_LT(planes[(kQcifH - 1) * kQcifW + 10], 60) << c.name;
    DestroyVideoCodec(&dec);
  }
}

TEST_F(Mpeg4Codec, EveryOutputFormatGivesTheSamePicture) {
  BITMAPINFOHEADER in = I420(kQcifW, kQcifH);
  CVideoEncoder* enc = Enc(in, Param(0, 15, 15, 80, 0));
  Coded coded = Encode(enc, PatternI420(kQcifW, kQcifH, 5));
  DestroyVideoCodec(&enc);
  ASSERT_FALSE(coded.bytes.empty());
  const int w = kQcifW, h = kQcifH, n = w * h;

  auto decodeAs = [&](BITMAPINFOHEADER fmt, size_t size) {
    std::vector<uint8_t> out(size + 64, 0xEE);
    CVideoDecoder* dec = CreateVideoDecoder(2, &fmt);
    EXPECT_NE(dec, nullptr) << fmt.biCompression << "/" << fmt.biBitCount;
    if (!dec) return std::vector<uint8_t>();
    EXPECT_TRUE(Decode(dec, coded.bytes, out));
    DestroyVideoCodec(&dec);
    for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the picture";
    out.resize(size);
    return out;
  };
  std::vector<uint8_t> ref = decodeAs(I420(w, h), n * 3 / 2);
  auto Y = [&](int i) { return int(ref[i]); };
  auto U = [&](int x, int y) { return int(ref[n + (y / 2) * (w / 2) + x / 2]); };
  auto V = [&](int x, int y) { return int(ref[n * 5 / 4 + (y / 2) * (w / 2) + x / 2]); };
  int worst = 0;
  auto near = [&](int a, int b, int tol) {
    int d = a > b ? a - b : b - a;
    if (d > tol && d > worst) worst = d;
  };
  // Planar and packed YUV: the same samples.
  std::vector<uint8_t> iyuv = decodeAs(Format(w, h, VideoFourCC("IYUV"), 12), n * 3 / 2);
  std::vector<uint8_t> yv12 = decodeAs(Format(w, h, VideoFourCC("YV12"), 12), n * 3 / 2);
  for (int i = 0; i < n * 3 / 2; ++i) near(iyuv[i], ref[i], 2);
  for (int i = 0; i < n; ++i) near(yv12[i], ref[i], 2);
  for (int i = 0; i < n / 4; ++i) {
    near(yv12[n + i], ref[n * 5 / 4 + i], 2);
    near(yv12[n * 5 / 4 + i], ref[n + i], 2);
  }
  struct Packed {
    const char* fourcc;
    int yOff, uOff, vOff;
  } packed[] = {{"YUY2", 0, 1, 3}, {"YUYV", 0, 1, 3}, {"YVYU", 0, 3, 1}, {"UYVY", 1, 0, 2}};
  for (const Packed& p : packed) {
    std::vector<uint8_t> out = decodeAs(Format(w, h, FourCC(p.fourcc), 16), n * 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; x += 2) {
        const uint8_t* px = &out[(y * w + x) * 2];
        near(px[p.yOff], Y(y * w + x), 2);
        near(px[p.yOff + 2], Y(y * w + x + 1), 2);
        near(px[p.uOff], U(x, y), 2);
        near(px[p.vOff], V(x, y), 2);
      }
    EXPECT_EQ(worst, 0) << p.fourcc;
  }
  // RGB: 24 and 32 bits alike, 16-bit forms within their own precision.
  std::vector<uint8_t> rgb24 = decodeAs(Format(w, h, BI_RGB, 24), n * 3);
  std::vector<uint8_t> rgb32 = decodeAs(Format(w, h, BI_RGB, 32), n * 4);
  std::vector<uint8_t> rgb555 = decodeAs(Format(w, h, BI_RGB, 16), n * 2);
  std::vector<uint8_t> rgb565 = decodeAs(Format(w, h, BI_BITFIELDS, 16), n * 2);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) near(rgb32[i * 4 + c], rgb24[i * 3 + c], 2);
    int p555 = rgb555[i * 2] | rgb555[i * 2 + 1] << 8;
    int p565 = rgb565[i * 2] | rgb565[i * 2 + 1] << 8;
    near((p555 & 31) << 3, rgb24[i * 3], 2 + 8);
    near(((p555 >> 5) & 31) << 3, rgb24[i * 3 + 1], 2 + 8);
    near(((p555 >> 10) & 31) << 3, rgb24[i * 3 + 2], 2 + 8);
    near((p565 & 31) << 3, rgb24[i * 3], 2 + 8);
    near(((p565 >> 5) & 63) << 2, rgb24[i * 3 + 1], 2 + 8);
    near(((p565 >> 11) & 31) << 3, rgb24[i * 3 + 2], 2 + 8);
  }
  EXPECT_EQ(worst, 0) << "RGB forms";
  // The RGB picture matches the YUV one (bottom row first, BT.601 range).
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 5) {
      const uint8_t* px = &rgb24[((h - 1 - y) * w + x) * 3];
      if (*std::min_element(px, px + 3) == 0 || *std::max_element(px, px + 3) == 255) continue;  // clipped
      double luma = 16 + (65.738 * px[2] + 129.057 * px[1] + 25.064 * px[0]) / 256.0;
      near(int(luma + 0.5), Y(y * w + x), 3);
    }
  EXPECT_EQ(worst, 0) << "RGB against YUV";
  BITMAPINFOHEADER yvu9 = Format(w, h, VideoFourCC("YVU9"), 9);
  EXPECT_EQ(CreateVideoDecoder(2, &yvu9), nullptr);
}

TEST_F(Mpeg4Codec, RefusedInputs) {
  struct Case {
    const char* name;
    BITMAPINFOHEADER format;
  } starts[] = {
      {"RGB 8 bits", Format(kQcifW, kQcifH, BI_RGB, 8)},
      {"RGB 12 bits", Format(kQcifW, kQcifH, BI_RGB, 12)},
      {"unknown fourcc", Format(kQcifW, kQcifH, VideoFourCC("YVU9"), 9)},
      {"width 0", I420(0, kQcifH)},
      {"negative height", I420(kQcifW, -kQcifH)},
      {"odd width", I420(kQcifW + 1, kQcifH)},
  };
  for (const Case& c : starts) {
    EXPECT_EQ(Enc(c.format, Param(0, 15, 15, 50, 0)), nullptr) << c.name;
    EXPECT_EQ(CreateVideoDecoder(2, &c.format), nullptr) << c.name;
  }
  BITMAPINFOHEADER small = I420(kQcifW, kQcifH);
  small.biSizeImage = kQcifW * kQcifH;  // below the picture
  EXPECT_EQ(CreateVideoDecoder(2, &small), nullptr);

  BITMAPINFOHEADER rgb = Format(kQcifW, kQcifH, BI_RGB, 24);
  CVideoEncoder* enc = Enc(rgb, Param(0, 15, 15, 50, 0));
  ASSERT_NE(enc, nullptr);
  std::vector<uint8_t> frame = ConvertI420(PatternI420(kQcifW, kQcifH, 0), kQcifW, kQcifH, "RGB24");
  frame.pop_back();  // one byte short of the image
  EXPECT_TRUE(Encode(enc, frame).bytes.empty());
  frame.push_back(0);
  // Too small an output: fails, and nothing is written past the capacity.
  std::vector<uint8_t> out(200, 0xAB);
  VIDEO_CODE_FRAME f{};
  f.pIn = frame.data();
  f.unInLen = UINT32(frame.size());
  f.pOut = out.data();
  f.unOutCap = 100;
  EXPECT_FALSE(RunVideoCodec(enc, &f));
  for (size_t i = 100; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << i;
  Coded good = Encode(enc, frame);
  ASSERT_FALSE(good.bytes.empty());
  DestroyVideoCodec(&enc);

  BITMAPINFOHEADER outFmt = I420(kQcifW, kQcifH);
  CVideoDecoder* dec = CreateVideoDecoder(2, &outFmt);
  std::vector<uint8_t> pic(kQcifW * kQcifH * 3 / 2);
  EXPECT_FALSE(Decode(dec, {}, pic));
  EXPECT_FALSE(Decode(dec, {1}, pic));
  VIDEO_CODE_FRAME tooSmall{};
  tooSmall.pIn = good.bytes.data();
  tooSmall.unInLen = UINT32(good.bytes.size());
  tooSmall.pOut = pic.data();
  tooSmall.unOutCap = UINT32(pic.size() - 1);
  EXPECT_FALSE(RunVideoCodec(dec, &tooSmall));
  EXPECT_TRUE(Decode(dec, good.bytes, pic));
  DestroyVideoCodec(&dec);

  // A stream of another picture size than the decoder's fails.
  BITMAPINFOHEADER cif = I420(kCifW, kCifH);
  dec = CreateVideoDecoder(2, &cif);
  std::vector<uint8_t> big(kCifW * kCifH * 3 / 2);
  EXPECT_FALSE(Decode(dec, good.bytes, big));
  DestroyVideoCodec(&dec);
}

TEST_F(Mpeg4Codec, CountedLoadingAndHiddenEntryPoints) {
  BITMAPINFOHEADER in = I420(kQcifW, kQcifH);
  ASSERT_EQ(LoadCodecModules(), 1);  // a second engine user
  CVideoEncoder* enc = Enc(in, Param(0, 15, 15, 50, 0));
  ASSERT_NE(enc, nullptr);
  UnloadCodecModules();  // the first user shuts down
  EXPECT_TRUE(HasEncoderModule());
  EXPECT_FALSE(Encode(enc, PatternI420(kQcifW, kQcifH, 0)).bytes.empty());
  DestroyVideoCodec(&enc);
  UnloadCodecModules();  // the last one
  EXPECT_FALSE(HasEncoderModule());
  EXPECT_FALSE(HasDecoderModule());
  EXPECT_EQ(Enc(in, Param(0, 15, 15, 50, 0)), nullptr);
  EXPECT_EQ(CreateVideoDecoder(2, &in), nullptr);

  struct Case {
    const char* hide;
    bool encoder, decoder;
  } cases[] = {
      {"encoder", false, true},
      {"decoder", true, false},
      {"video_enc_convert_bmp", false, true},
      {"video_dec_open", true, false},
      {"video_dec_set_pp", true, false},
  };
  for (const Case& c : cases) {
    CodecModulesTest_Hide(c.hide);
    EXPECT_EQ(LoadCodecModules(), 0) << c.hide;
    EXPECT_EQ(HasEncoderModule() != 0, c.encoder) << c.hide;
    EXPECT_EQ(HasDecoderModule() != 0, c.decoder) << c.hide;
    CVideoEncoder* e = Enc(in, Param(0, 15, 15, 50, 0));
    CVideoDecoder* d = CreateVideoDecoder(2, &in);
    EXPECT_EQ(e != nullptr, c.encoder) << c.hide;
    EXPECT_EQ(d != nullptr, c.decoder) << c.hide;
    DestroyVideoCodec(&e);
    DestroyVideoCodec(&d);
    UnloadCodecModules();
    CodecModulesTest_Hide(nullptr);
  }
}
