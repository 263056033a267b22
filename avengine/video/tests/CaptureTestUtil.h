// Shared fixture of the capture tests: COM, the manual clock, the capture
// log lines, virtual camera personalities and a capture that counts frames.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DSCapture.h"
#include "platform_test.h"

namespace captest {

constexpr DWORD kI420 = 0x30323449;
constexpr DWORD kYUY2 = 0x32595559;
constexpr DWORD kUYVY = 0x59565955;

// Failure lines (level 1) written since the last Take.
std::vector<std::string> TakeFailures();
// Failure lines of the format strategies only.
std::vector<std::string> TakeStrategyFailures();

class FrameCapture : public CDSCapture {
 public:
  void OnCaptureData(double, BYTE* buf, LONG len) override;
  std::mutex m;
  std::vector<int> numbers;
  std::vector<LONG> lengths;
  std::set<std::thread::id> threads;
  IGraphBuilder* Graph() { return m_pGraph; }
};

PlatformTestCamera Camera(const char* name, std::vector<PlatformTestCameraFormat> formats);
CAPTURE_PARAM Param(int device, int w, int h, int fps = 30, int input = -1);
bool HasFilter(IGraphBuilder* g, const char16_t* name);

class CaptureFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Advances the manual clock one millisecond step at a time; the virtual
  // cameras settle after each.
  static void Advance(ULONGLONG ms);
};

}  // namespace captest
