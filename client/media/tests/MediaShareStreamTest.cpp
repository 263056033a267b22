// Two media-sharing windows against the real streaming library and the
// media-share double: one shares a numbered clip (pictures only), the other
// receives it. The sharer's window learns the clip's length from the
// library; the viewer's window shows the clip's pictures in order; at the
// end of the file the library tells the sharer's window, which starts the
// clip again from its beginning (the library's earliest seek position,
// 2.5 s by default).
#include <algorithm>
#include <cmath>

#include "DlgMediaShare.h"
#include "MediaFixture.h"
#include "ShareServerDouble.h"
#include "SharingTestSupport.h"
#include "commdlg.h"

using namespace sharingtest;

namespace {

constexpr int kW = 352, kH = 288;

struct StatusSink : IXEStreamStatusSink {
  void OnStatus(int, int) override { ++n; }
  std::atomic<int> n{0};
};

// Luma of the window's client pixels, read as the clip's number.
int ShownNumber(HWND wnd) {
  // The renderer draws while the pixels are read one by one: a read that
  // straddles a new picture mixes two numbers, so only two equal reads in
  // a row count.
  auto read = [&] {
    return mediafixture::ReadNumber([&](int x, int y) {
      const COLORREF c = PlatformTest_ClientPixel(wnd, x, y);
      return int(std::lround(0.257 * GetRValue(c) + 0.504 * GetGValue(c) + 0.098 * GetBValue(c) + 16));
    });
  };
  const int first = read();
  return first == read() ? first : -1;
}

class MediaShareStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    ::GetCurrentDirectory(sizeof m_oldDir, m_oldDir);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    g_strMainIni = (m_tmp.path / "Velmora.ini").c_str();
    SetStreamCalls(nullptr);  // the library's own exports
    clip = (m_tmp.path / "numbers.avi").string();
    mediafixture::Clip c;
    c.kind = mediafixture::Kind::AviMpeg4;
    c.seconds = 4;
    std::string error;
    ASSERT_TRUE(mediafixture::Write(clip, c, &error)) << error;
    port = server.Start();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, NULL, NULL));
    for (int i = 0; i < 2; ++i) {
      hosts[i] = std::make_unique<PeerHost>(&net, WORD(4 * (i + 1)));
      dlgs[i] = std::make_unique<CDlgMediaShare>(hosts[i].get(), &main);
      ASSERT_TRUE(dlgs[i]->CreatePanel(&main));
      dlgs[i]->SetMainWnd(&main);
      dlgs[i]->MoveWindow(i * 400, 0, kW, kH + (i == 0 ? 40 : 0));
      dlgs[i]->ShowWindow(SW_SHOW);
      ASSERT_TRUE(dlgs[i]->Login("127.0.0.1", port, WORD(4 * (i + 1)), DWORD(70 + i), &sinks[i]));
    }
    ASSERT_TRUE(Wait([&] { return sinks[0].n > 0 && sinks[1].n > 0; }));
  }
  void TearDown() override {
    for (auto& d : dlgs)
      if (d) {
        d->StopRecv();
        d->StopShare();
        d->Logout();
      }
    for (auto& d : dlgs) d.reset();
    main.DestroyWindow();
    PlatformTest_RunUntilIdle();
    server.Stop();
    ::SetCurrentDirectory(m_oldDir);
    g_strLangFile = "";
    g_strMainIni = "";
  }
  template <class Pred>
  bool Wait(Pred pred, int ms = 20000) {
    return veltest::WaitUntil(pred, ms, [] { Pump(); });
  }

  TempFolder m_tmp;
  std::string clip;
  sharedouble::ShareServerDouble server;
  uint16_t port = 0;
  Net net;
  std::unique_ptr<PeerHost> hosts[2];
  std::unique_ptr<CDlgMediaShare> dlgs[2];
  StatusSink sinks[2];
  CWnd main;
  char m_oldDir[1024] = {};
};

TEST_F(MediaShareStreamTest, ViewerSeesTheSharedClipInOrderAndTheEndStartsItAgain) {
  CDlgMediaShare& sharer = *dlgs[0];
  CDlgMediaShare& viewer = *dlgs[1];
  {
    DialogScript script({[&](HWND d) {
      ::SetDlgItemText(d, edt1, clip.c_str());
      PostClick(d, IDOK);
    }});
    ASSERT_TRUE(sharer.StartShare());
  }
  EXPECT_TRUE(sharer.m_bSharing);
  EXPECT_EQ(4, sharer.m_nTotal) << "the clip's length from the library";
  viewer.StartRecv(4, 70);

  // The viewer's pictures: numbers rising towards the last (99; a loaded
  // viewer skips some), then, after the end of the file, starting again
  // from the earliest seek position (2.5 s: picture 62 or 63, or a later
  // key frame when the viewer skips ahead).
  std::vector<int> seen;
  int again = -1;
  ASSERT_TRUE(Wait(
      [&] {
        const int n = ShownNumber(viewer.m_hWnd);
        if (n < 0 || n > 99 || (!seen.empty() && n == seen.back())) return false;
        if (!seen.empty() && n < seen.back()) {
          again = n;
          return true;
        }
        seen.push_back(n);
        return false;
      },
      30000))
      << "pictures seen: " << seen.size() << " last " << (seen.empty() ? -1 : seen.back()) << " sharer at "
      << sharer.m_nCurrent << " of " << sharer.m_nTotal << " now showing " << ShownNumber(viewer.m_hWnd) << " seq "
      << [&] {
           std::string t;
           for (size_t k = 0; k < seen.size() && k < 120; ++k) t += std::to_string(seen[k]) + " ";
           return t;
         }();
  std::string seq;
  for (int n : seen) seq += std::to_string(n) + " ";
  ASSERT_GE(seen.size(), 10u) << seq << "then " << again;
  EXPECT_GE(again, 60) << "never before the earliest seek position: " << seq << "then " << again;
  EXPECT_TRUE(sharer.m_bSharing) << "still sharing after the end of the file";
}

}  // namespace
