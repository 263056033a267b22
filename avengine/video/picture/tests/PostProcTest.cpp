// The post-processing chain: switching rules, the deblocker's modes, luma
// and chroma against their formulas, untouched frames, and the denoiser on
// a still noisy picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PictureTestUtil.h"
#include "PostProc.h"

using namespace pictest;

namespace {

POSTPROC_SETTINGS Defaults() {
  POSTPROC_SETTINGS s;
  InitPostProcSettings(&s);
  return s;
}

POSTPROC_SETTINGS Quiet() {
  POSTPROC_SETTINGS s = Defaults();
  s.denoiseOn = s.smoothOn = s.deblockOn = 0;
  return s;
}

TEST(PostProc, DefaultsAndSwitchingRules) {
  POSTPROC_SETTINGS d = Defaults();
  EXPECT_EQ(d.saturation, 64);
  EXPECT_EQ(d.denoiseTime, 600);
  EXPECT_EQ(d.deblockQuality, 6);
  EXPECT_EQ(d.neutralGamma, 100);
  using C = CPostProcChain;
  POSTPROC_SETTINGS hue = Quiet(), gamma = Quiet(), deblockOnly = Quiet();
  hue.hue = 30;
  gamma.gamma = 120;
  deblockOnly.deblockOn = 1;
  struct Case { const char* name; POSTPROC_SETTINGS s; int width; int runs; } cases[] = {
      {"defaults at 176", Defaults(), 176, 0},
      {"defaults at 199", Defaults(), 199, 0},
      {"defaults at 200", Defaults(), 200, C::kSmooth | C::kDenoise},
      {"defaults at 352", Defaults(), 352, C::kSmooth | C::kDenoise},
      {"defaults at 600", Defaults(), 600, C::kSmooth | C::kDenoise},
      {"defaults at 704", Defaults(), 704, C::kDeblock | C::kSmooth | C::kDenoise},
      {"neutral, switches off", Quiet(), 704, 0},
      {"hue only", hue, 352, C::kChroma},
      {"gamma only", gamma, 352, C::kLuma},
      {"deblock only, narrow", deblockOnly, 600, 0},
      {"deblock only, wide", deblockOnly, 601, C::kDeblock},
  };
  BITMAPINFOHEADER h = Fcc("I420", 12, 64, 48);
  for (const auto& c : cases) {
    CPostProcChain* chain = VIDEOPostProcCreate();
    EXPECT_FALSE(chain->ProcessingActive());  // off at creation
    VIDEOPostProcSetSettings(chain, &c.s);
    VIDEOPostProcSetWidth(chain, c.width);
    VIDEOPostProcSetFormat(chain, &h, 0);
    std::vector<BYTE> f = Random(VIDEOImageSize(&h), 1);
    VIDEOPostProcProcess(chain, f.data(), (int)f.size());
    EXPECT_EQ(chain->LastRun(), c.runs) << c.name;
    VIDEOObjectDestroy(&chain);
  }
}

TEST(PostProc, DeblockModeFromQuality) {
  struct Case { int q; const char* mode; } cases[] = {
      {-1, ""}, {0, ""}, {1, "hb:y"}, {2, "vb:y/hb:y"}, {3, "vb:y/hb"}, {4, "vb/hb"}, {5, "vb/hb/dr:y"},
      {6, "vb/hb/dr"}, {9, "vb/hb/dr"}};
  for (const auto& c : cases) EXPECT_EQ(pic::DeblockMode(c.q), c.mode) << c.q;
  // Quality -1 leaves a wide picture alone, 9 deblocks it as 6 does.
  BITMAPINFOHEADER h = Fcc("I420", 12, 64, 48);
  std::vector<BYTE> src = Random(VIDEOImageSize(&h), 4);
  std::vector<BYTE> out[3];
  int qs[3] = {-1, 6, 9};
  for (int i = 0; i < 3; ++i) {
    POSTPROC_SETTINGS s = Quiet();
    s.deblockOn = 1;
    s.deblockQuality = qs[i];
    CPostProcChain* chain = VIDEOPostProcCreate();
    VIDEOPostProcSetSettings(chain, &s);
    VIDEOPostProcSetWidth(chain, 704);
    VIDEOPostProcSetFormat(chain, &h, 0);
    out[i] = src;
    VIDEOPostProcProcess(chain, out[i].data(), (int)out[i].size());
    VIDEOObjectDestroy(&chain);
  }
  EXPECT_EQ(out[0], src);
  EXPECT_NE(out[1], src);
  EXPECT_EQ(out[1], out[2]);
}

TEST(PostProc, LumaAndChromaFollowTheirFormulasOnRamps) {
  const int w = 32, h = 16;
  BITMAPINFOHEADER hdr = Fcc("I420", 12, w, h);
  std::vector<BYTE> ramp(VIDEOImageSize(&hdr));
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (BYTE)(i * 7);
  struct Case { int gain, offset, gamma, hue, sat; } cases[] = {
      {160, -10, 100, 0, 64}, {96, 20, 100, 0, 64}, {128, 0, 150, 0, 64}, {140, 5, 80, 0, 64},
      {128, 0, 100, 30, 64}, {128, 0, 100, -90, 64}, {128, 0, 100, 0, 100}, {128, 0, 100, 180, 20}};
  for (const auto& c : cases) {
    POSTPROC_SETTINGS s = Quiet();
    s.lumaGain = c.gain;
    s.lumaOffset = c.offset;
    s.gamma = c.gamma;
    s.hue = c.hue;
    s.saturation = c.sat;
    CPostProcChain* chain = VIDEOPostProcCreate();
    VIDEOPostProcSetSettings(chain, &s);
    VIDEOPostProcSetWidth(chain, 352);
    VIDEOPostProcSetFormat(chain, &hdr, 0);
    std::vector<BYTE> f = ramp;
    VIDEOPostProcProcess(chain, f.data(), (int)f.size());
    VIDEOObjectDestroy(&chain);
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    for (int i = 0; i < w * h; ++i) {
      int y = ramp[i];
      if (c.gain != 128 || c.offset != 0) y = clamp(c.offset + ((c.gain * y + 64) >> 7));
      if (c.gamma != 100) y = (int)(255 * std::pow(y / 255.0, 100.0 / c.gamma));
      ASSERT_EQ(f[i], y) << "luma " << i << " gain " << c.gain << " gamma " << c.gamma;
    }
    int cs = (int)(128 * std::cos(c.hue * M_PI / 180)), sn = (int)(128 * std::sin(c.hue * M_PI / 180));
    for (int i = 0; i < w * h / 4; ++i) {
      int u = ramp[w * h + i] - 128, v = ramp[w * h + w * h / 4 + i] - 128;
      int U = ramp[w * h + i], V = ramp[w * h + w * h / 4 + i];
      if (c.hue != 0 || c.sat != 64) {
        U = clamp(128 + ((int16_t)(c.sat * (int16_t)(((int16_t)(cs * u) >> 7) + ((int16_t)(sn * v) >> 7))) >> 6));
        V = clamp(128 + ((int16_t)(c.sat * (int16_t)(((int16_t)(cs * v) >> 7) - ((int16_t)(sn * u) >> 7))) >> 6));
      }
      ASSERT_EQ(f[w * h + i], U) << "U " << i << " hue " << c.hue;
      ASSERT_EQ(f[w * h + w * h / 4 + i], V) << "V " << i << " hue " << c.hue;
    }
  }
}

TEST(PostProc, FramesNoFilterChangesStayByteIdentical) {
  // RGB and packed frames go through planar 4:2:0 and back only when a
  // filter changed something; here none runs or none changes.
  for (BITMAPINFOHEADER h : {Rgb(32, 64, 48), Fcc("YUY2", 16, 64, 48), Rgb(24, 62, 48)}) {
    std::vector<BYTE> f = Random(VIDEOImageSize(&h), 9), orig = f;
    CPostProcChain* chain = VIDEOPostProcCreate();
    POSTPROC_SETTINGS s = Quiet();
    s.smoothOn = 1;  // runs, but the first frame only fills its history
    VIDEOPostProcSetSettings(chain, &s);
    VIDEOPostProcSetWidth(chain, 352);
    VIDEOPostProcSetFormat(chain, &h, 0);
    VIDEOPostProcProcess(chain, f.data(), (int)f.size());
    EXPECT_EQ(chain->LastRun(), CPostProcChain::kSmooth);
    EXPECT_EQ(f, orig);
    // A frame shorter than its format is not touched at all.
    s.gamma = 150;
    VIDEOPostProcSetSettings(chain, &s);
    VIDEOPostProcProcess(chain, f.data(), (int)f.size() - 1);
    EXPECT_EQ(f, orig);
    VIDEOObjectDestroy(&chain);
  }
}

TEST(PostProc, DenoiserQuietensAStillNoisyPicture) {
  const int w = 352, h = 288;
  BITMAPINFOHEADER hdr = Fcc("I420", 12, w, h);
  std::vector<BYTE> clean(VIDEOImageSize(&hdr));
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) clean[r * w + x] = (BYTE)(60 + (x / 44) * 16 + (r / 72) * 8);
  std::memset(clean.data() + w * h, 128, clean.size() - w * h);
  CPostProcChain* chain = VIDEOPostProcCreate();
  POSTPROC_SETTINGS s = Defaults();
  VIDEOPostProcSetSettings(chain, &s);
  VIDEOPostProcSetWidth(chain, w);
  VIDEOPostProcSetFormat(chain, &hdr, 0);
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 4);
  auto rms = [&](const std::vector<BYTE>& f) {
    double e = 0;
    for (int i = 0; i < w * h; ++i) e += (f[i] - clean[i]) * (f[i] - clean[i]);
    return std::sqrt(e / (w * h));
  };
  double raw = 0, first = 0, last = 0;
  for (int n = 0; n < 10; ++n) {
    std::vector<BYTE> f = clean;
    for (int i = 0; i < w * h; ++i) f[i] = (BYTE)std::clamp((int)std::lround(clean[i] + noise(rng)), 0, 255);
    raw += rms(f) / 10;
    VIDEOPostProcProcess(chain, f.data(), (int)f.size());
    double e = rms(f);
    std::printf("%.2f ", e);
    if (n == 1) first = e;
    last = e;
  }
  VIDEOObjectDestroy(&chain);
  RecordProperty("raw_rms", std::to_string(raw));
  RecordProperty("frame1_rms", std::to_string(first));
  RecordProperty("frame10_rms", std::to_string(last));
  std::printf("\nnoise RMS: input %.2f, after frame 2 %.2f, after frame 10 %.2f\n", raw, first, last);
  EXPECT_LT(first, raw);
  EXPECT_LT(last, first);
}

}  // namespace
