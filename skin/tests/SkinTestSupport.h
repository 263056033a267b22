// Shared set-up of the skinned-control tests: headless screen, the working
// folder at the built program folder (where the generated skins are), the
// shipped English language file, a plain parent window in a known colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LangText.h"
#include "SkinHost.h"
#include "afxwin.h"
#include "platform_test.h"

namespace skintest {

inline const COLORREF kParentColour = RGB(40, 160, 90);

inline std::string LangFile(const char* name) {
  return std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + name;
}

// The language file the toolkit's texts come from, handed to it as the
// program hands its own.
inline std::string& TestLangFile() {
  static std::string file;
  return file;
}
inline CString TestText(CString key) {
  return LoadLangTextFrom(TestLangFile().empty() ? nullptr : TestLangFile().c_str(), key).c_str();
}
inline void TestRelabel(CWnd* dialog, int dialogId) {
  if (dialog && !TestLangFile().empty()) LoadDlgLangTextFrom(TestLangFile().c_str(), dialog->GetSafeHwnd(), dialogId);
}
inline void UseLanguage(const std::string& file) {
  TestLangFile() = file;
  SkinHost host;
  host.text = &TestText;
  host.relabelDialog = &TestRelabel;
  SetSkinHost(host);
}

// A top-level window filled with kParentColour that counts the
// notifications and posted results its children send.
class CTestParent : public CWnd {
 public:
  int clicks = 0;
  std::vector<std::pair<WPARAM, LPARAM>> results;
  BOOL Make(int x, int y, int w, int h) {
    static LPCTSTR cls = AfxRegisterWndClass(0, NULL, ::CreateSolidBrush(kParentColour));
    if (!CreateEx(0, cls, "parent", WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL)) return FALSE;
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) ++clicks;
    return CWnd::OnCommand(wParam, lParam);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 1007) results.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

 // A control of a system class, not yet known to the class library (as a
// dialog item is before the dialog subclasses it).
inline HWND ChildControl(CWnd& parent, const char* cls, DWORD style, const RECT& rc, int id, const char* text = "") {
  return ::CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top, rc.right - rc.left,
                          rc.bottom - rc.top, parent.m_hWnd, (HMENU)(INT_PTR)id, NULL, NULL);
}

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ASSERT_TRUE(std::filesystem::exists(std::string(VELMORA_BIN_DIR) + "/skins/ZelBG/Zel_M.bmp"))
        << "skins/ZelBG/Zel_M.bmp missing: build the skins target";
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    UseLanguage(LangFile("English.ini"));
  }
  void TearDown() override {
    PlatformTest_RunUntilIdle();
    ::SetCurrentDirectory(m_oldDir);
    SetSkinHost(SkinHost{});
  }
  char m_oldDir[1024] = {};
};

// A bitmap section of w x h pixels in 32 bits, filled by fill(x, y) -> 0xAARRGGBB.
template <class F>
HBITMAP MakeBitmap32(int w, int h, F fill) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
  if (!bmp) return NULL;
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = fill(x, y);
  return bmp;
}

// The bytes of a BMP file of w x h (24 or 32 bits) from fill(x, y) -> 0xAARRGGBB.
template <class F>
std::vector<uint8_t> BmpBytes(int w, int h, int bits, F fill) {
  int stride = bits == 32 ? w * 4 : (w * 3 + 3) & ~3;
  std::vector<uint8_t> f(54 + (size_t)stride * h);
  auto put = [&](size_t o, uint32_t v, int n) { for (int i = 0; i < n; ++i) f[o + i] = (v >> (8 * i)) & 255; };
  f[0] = 'B', f[1] = 'M';
  put(2, (uint32_t)f.size(), 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
  put(26, 1, 2), put(28, bits, 2), put(34, (uint32_t)stride * h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(54 + (size_t)(h - 1 - y) * stride + x * (bits / 8), fill(x, y), bits / 8);
  return f;
}

// Writes a BMP file of w x h (24 or 32 bits) from fill(x, y) -> 0xAARRGGBB.
template <class F>
void WriteBmp(const std::string& path, int w, int h, int bits, F fill) {
  std::vector<uint8_t> f = BmpBytes(w, h, bits, fill);
  std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
}

}  // namespace skintest
