#include "CaptureTestUtil.h"

namespace captest {

namespace {
std::mutex g_logMu;
std::vector<std::string> g_failures;
void Hook(int level, const char* line) {
  if (level != 1) return;
  std::lock_guard<std::mutex> g(g_logMu);
  g_failures.push_back(line);
}
}  // namespace

std::vector<std::string> TakeFailures() {
  std::lock_guard<std::mutex> g(g_logMu);
  std::vector<std::string> out;
  out.swap(g_failures);
  return out;
}

std::vector<std::string> TakeStrategyFailures() {
  std::vector<std::string> out;
  for (std::string& l : TakeFailures())
    if (l.find("Format") != std::string::npos) out.push_back(l);
  return out;
}

void FrameCapture::OnCaptureData(double, BYTE* buf, LONG len) {
  const BITMAPINFOHEADER& b = GetCaptureFormat();
  int n = PlatformTest_CameraFrameNumber(buf, b.biCompression, b.biBitCount, b.biWidth, b.biHeight);
  std::lock_guard<std::mutex> g(m);
  numbers.push_back(n);
  lengths.push_back(len);
  threads.insert(std::this_thread::get_id());
}

PlatformTestCamera Camera(const char* name, std::vector<PlatformTestCameraFormat> formats) {
  PlatformTestCamera c;
  c.name = name;
  c.formats = std::move(formats);
  return c;
}

CAPTURE_PARAM Param(int device, int w, int h, int fps, int input) { return CAPTURE_PARAM{device, w, h, fps, input}; }

bool HasFilter(IGraphBuilder* g, const char16_t* name) {
  IBaseFilter* f = nullptr;
  if (!g || FAILED(g->FindFilterByName(name, &f))) return false;
  f->Release();
  return true;
}

void CaptureFixture::SetUp() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PlatformTest_UseManualClock();
  DSCaptureSetLogHook(Hook);
  TakeFailures();
}

void CaptureFixture::TearDown() {
  DSCaptureSetLogHook(nullptr);
  PlatformTest_CameraUseReal();
  PlatformTest_UseRealClock();
  CoUninitialize();
}

void CaptureFixture::Advance(ULONGLONG ms) { ASSERT_TRUE(PlatformTest_MediaAdvance(ms, 1)); }

}  // namespace captest
