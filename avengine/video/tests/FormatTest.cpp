// Format negotiation and preset sizes over camera personalities: which
// strategy wins, the failing strategies' lines in order, the usable sizes.
#include "CaptureTestUtil.h"

#include <cmath>

using namespace captest;

namespace {

class Format : public CaptureFixture {};

const char* const kSvf2Preview = "<CDSCapture::SetValidFormat2>,Find IAMStreamConfig Interface failed in preview pin!\n";
const char* const kSvf2First = "<CDSCapture::SetValidFormat2>,First setting format failed!\n";
const char* const kSvf2Second = "<CDSCapture::SetValidFormat2>,Second setting format failed!\n";
const char* const kSvf2Third = "<CDSCapture::SetValidFormat2>,Third setting format failed!\n";
const char* const kSvf2Caps = "<CDSCapture::SetValidFormat2>,GetNumberOfCapabilities failed!\n";
const char* const kSvfLookups[3] = {
    "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Interleaved!\n",
    "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Video!\n",
    "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in capture pin,MEDIATYPE_Interleaved!\n"};
const char* const kSvfFirst = "<CDSCapture::SetValidFormat>,First setting format failed!\n";
const char* const kSvfSecond = "<CDSCapture::SetValidFormat>,Second setting format failed!\n";
const char* const kSvfCaps = "<CDSCapture::SetValidFormat>,GetNumberOfCapabilities failed!\n";
const char* const kSvf3Preview = "<CDSCapture::SetValidFormat3>,Find IAMStreamConfig Interface failed in preview pin!\n";
const char* const kNotDV = "CDSCapture::SetDVFormat() Is Not A DV Capture!\n";
const char* const kAllFailed = "SetDVFormat() failed 1\n";

std::vector<std::string> Lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<std::string> kSvf2Fails = Lines({kSvf2Preview, kSvf2First, kSvf2Second, kSvf2Third});
const std::vector<std::string> kSvfFails = Lines({kSvfLookups[0], kSvfLookups[1], kSvfLookups[2], kSvfFirst, kSvfSecond});

struct NegotiationCase {
  const char* what;
  PlatformTestCamera cam;
  int w, h;
  DWORD compression;  // of the connected format
  WORD bits;
  LONG cw, ch;        // connected size
  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> sizes;  // usable preset sizes
};

PlatformTestCamera With(PlatformTestCamera c, void (*f)(PlatformTestCamera&)) {
  f(c);
  return c;
}

TEST_F(Format, StrategiesOverPersonalities) {
  const NegotiationCase cases[] = {
      {"YUY2 and I420 at 320x240: planar wins below 640",
       Camera("Cam", {{kYUY2, 16, 320, 240}, {kI420, 12, 320, 240}}), 320, 240, kI420, 12, 320, 240,
       Lines({kSvf2Preview}), {{320, 240}}},
      {"640x480 RGB24 only: the RGB strategy, first pass", Camera("Cam", {{0, 24, 640, 480}}), 640, 480, 0, 24, 640,
       480, Join(kSvf2Fails, Lines({kSvfLookups[0], kSvfLookups[1], kSvfLookups[2]})), {{640, 480}}},
      {"packed at 640 and above", Camera("Cam", {{kI420, 12, 640, 480}, {kUYVY, 16, 640, 480}}), 640, 480, kUYVY, 16,
       640, 480, Lines({kSvf2Preview}), {{640, 480}}},
      {"range with granularity 8: second pass sets the size",
       Camera("Cam", {{kI420, 12, 160, 120, 640, 480, 8, 8}}), 352, 288, kI420, 12, 352, 288,
       Lines({kSvf2Preview, kSvf2First}), {{176, 144}, {320, 240}, {352, 288}, {640, 480}}},
      {"granularity 0, minimum = maximum", Camera("Cam", {{kYUY2, 16, 320, 240, 320, 240, 0, 0}}), 320, 240, kYUY2,
       16, 320, 240, Lines({kSvf2Preview, kSvf2First, kSvf2Second}), {{320, 240}}},
      {"capability size not 128: current format forced, sizes probed",
       With(Camera("Cam", {{kI420, 12, 320, 240}, {kYUY2, 16, 640, 480}}), [](PlatformTestCamera& c) { c.capsSize = 100; }),
       320, 240, kI420, 12, 320, 240,
       Lines({kSvf2Preview, kSvf2Caps, kSvfLookups[0], kSvfLookups[1], kSvfLookups[2], kSvfCaps, kSvf3Preview}),
       {{320, 240}, {640, 480}}},
      {"a preview pin is configured and connected", With(Camera("Cam", {{kI420, 12, 176, 144}}),
                                                         [](PlatformTestCamera& c) { c.previewPin = TRUE; }),
       176, 144, kI420, 12, 176, 144, {}, {{176, 144}}},
      {"DV camcorder at 352x288: half resolution",
       With(Camera("DV", {}), [](PlatformTestCamera& c) { c.dv = TRUE; }), 352, 288, 0, 24, 360, 288,
       Join(Join(kSvf2Fails, kSvfFails), Lines({kSvf3Preview})), {{720, 576}}},
  };
  for (const NegotiationCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformTest_CameraUseVirtual({c.cam});
    FrameCapture cap;
    CAPTURE_PARAM p = Param(0, c.w, c.h);
    ASSERT_TRUE(cap.StartCapture(&p));
    const BITMAPINFOHEADER& b = cap.GetCaptureFormat();
    EXPECT_EQ(c.compression, b.biCompression);
    EXPECT_EQ(c.bits, b.biBitCount);
    EXPECT_EQ(c.cw, b.biWidth);
    EXPECT_EQ(c.ch, b.biHeight);
    EXPECT_EQ(c.lines, TakeStrategyFailures());
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < cap.GetSizeCount(); i++) {
      int s[2] = {0, 0};
      EXPECT_EQ(i, cap.GetSize(i, s));
      sizes.push_back({s[0], s[1]});
    }
    EXPECT_EQ(c.sizes, sizes);
    Advance(100);
    cap.StopCapture();
    std::lock_guard<std::mutex> g(cap.m);
    ASSERT_EQ(3u, cap.numbers.size());
    EXPECT_EQ(LONG(b.biSizeImage), cap.lengths.front());
    EXPECT_EQ(2, cap.numbers[1]);
  }
}

TEST_F(Format, GetSizeIndices) {
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 176, 144}, {kI420, 12, 320, 240}})});
  CDSCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240);
  ASSERT_TRUE(cap.StartCapture(&p));
  EXPECT_EQ(2, cap.GetSizeCount());
  int s[2] = {-5, -5};
  EXPECT_EQ(-1, cap.GetSize(7, s));
  EXPECT_EQ(-1, cap.GetSize(-1, s));
  EXPECT_EQ(3, cap.GetSize(3, s));
  EXPECT_EQ(-5, s[0]);
  EXPECT_EQ(1, cap.GetSize(1, s));
  EXPECT_EQ(320, s[0]);
  cap.StopCapture();

  // Another device enumerates again; the same device keeps its table.
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 176, 144}, {kI420, 12, 320, 240}}),
                                 Camera("Big", {{kYUY2, 16, 640, 480}})});
  p = Param(1, 640, 480);
  ASSERT_TRUE(cap.StartCapture(&p));
  EXPECT_EQ(1, cap.GetSizeCount());
}

TEST_F(Format, VideoPortCardTakesTheOverlayPath) {
  PlatformTestCamera cam = Camera("Card", {{kUYVY, 16, 320, 240}});
  cam.videoPort = TRUE;
  cam.capsSize = 0;  // no capability list: only the forced formats are tried
  PlatformTest_CameraUseVirtual({cam});
  FrameCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240);
  ASSERT_TRUE(cap.StartCapture(&p));
  EXPECT_TRUE(cap.IsOverlayPath());
  for (const char16_t* name : {u"AVI Video Decode", u"Overlay Mix", u"Video Render"})
    EXPECT_TRUE(HasFilter(cap.Graph(), name));
  std::vector<std::string> lines = TakeStrategyFailures();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(kAllFailed, lines.back());
  EXPECT_EQ(kNotDV, lines[lines.size() - 2]);
  // The renderer's window is hidden and ownerless.
  IVideoWindow* vw = nullptr;
  ASSERT_EQ(S_OK, cap.Graph()->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&vw)));
  LONG visible = 1;
  OAHWND owner = 1;
  vw->get_Visible(&visible);
  vw->get_Owner(&owner);
  vw->Release();
  EXPECT_EQ(OAFALSE, visible);
  EXPECT_EQ(0, owner);
  Advance(100);
  cap.StopCapture();
  EXPECT_FALSE(cap.IsOverlayPath());
  std::lock_guard<std::mutex> g(cap.m);
  EXPECT_EQ(3u, cap.numbers.size());
}

// PSNR of a bottom-up RGB24 picture against the camera's pattern frame n,
// box-filtered from 720x576 to the picture's size.
double PatternPsnr(const std::vector<BYTE>& rgb, int n, int w, int h) {
  std::vector<BYTE> full = PlatformTest_CameraPattern(n, 720, 576);
  size_t stride = size_t((w * 3 + 3) & ~3);
  double se = 0;
  for (int y = 0; y < h; y++) {
    int y0 = y * 576 / h, y1 = std::max(y0 + 1, (y + 1) * 576 / h);
    for (int x = 0; x < w; x++) {
      int x0 = x * 720 / w, x1 = std::max(x0 + 1, (x + 1) * 720 / w);
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        for (int yy = y0; yy < y1; yy++)
          for (int xx = x0; xx < x1; xx++) sum += full[(size_t(yy) * 720 + size_t(xx)) * 3 + size_t(c)];
        double ref = sum / ((y1 - y0) * (x1 - x0));
        double d = ref - rgb[size_t(h - 1 - y) * stride + size_t(x) * 3 + size_t(c)];
        se += d * d;
      }
    }
  }
  double mse = se / (double(w) * h * 3);
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

struct KeepFrames : FrameCapture {
  std::vector<std::vector<BYTE>> frames;
  void OnCaptureData(double t, BYTE* buf, LONG len) override {
    FrameCapture::OnCaptureData(t, buf, len);
    std::lock_guard<std::mutex> g(m);
    frames.emplace_back(buf, buf + len);
  }
};

TEST_F(Format, DvResolutions) {
  // Wanted size -> display resolution -> delivered PAL picture.
  struct Case {
    int w, h;
    LONG cw, ch;
  } cases[] = {{640, 480, 720, 576}, {352, 288, 360, 288}, {176, 144, 180, 144}, {160, 120, 88, 72}};
  PlatformTestCamera cam = Camera("DV", {});
  cam.dv = TRUE;
  PlatformTest_CameraUseVirtual({cam});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    KeepFrames cap;
    CAPTURE_PARAM p = Param(0, c.w, c.h, 25);
    ASSERT_TRUE(cap.StartCapture(&p));
    EXPECT_EQ(c.cw, cap.GetCaptureFormat().biWidth);
    EXPECT_EQ(c.ch, cap.GetCaptureFormat().biHeight);
    Advance(200);
    cap.StopCapture();
    std::lock_guard<std::mutex> g(cap.m);
    ASSERT_GE(cap.numbers.size(), 4u);
    EXPECT_EQ(LONG(cap.GetCaptureFormat().biSizeImage), cap.lengths.front());
    if (c.cw >= 180) {
      EXPECT_EQ(2, cap.numbers[1]);  // the number survives DV coding and scaling
    }
    double psnr = PatternPsnr(cap.frames[1], 2, int(c.cw), int(c.ch));
    EXPECT_GE(psnr, 30.0);
    RecordProperty("psnr_" + std::to_string(c.cw), std::to_string(psnr));
  }
}

}  // namespace
