// The screen recorder (what the main display area shows, into a record
// file) and the screen player (a record file's pieces into a window).
#include "critsec.h"
#include <thread>

#include "DeskLog.h"
#include "DeskShareImpl.h"
#include "ScreenCodec.h"
#include "ScreenSource.h"
#include "ScreenView.h"

namespace deskshare {

namespace {

constexpr int kRecordPeriodMs = 100;
// A refresh this often gives a player after a seek a place to begin.
constexpr DWORD kRecordRefreshMs = 10000;

class ScreenRecorder final : public IScreenRecorder {
 public:
  ~ScreenRecorder() { Stop(); }

  BOOL Start(const RECT* pRect, IScreenDataSink* pSink) override {
    if (m_thread.joinable() || !pRect || !pSink || pRect->right <= pRect->left || pRect->bottom <= pRect->top)
      return FALSE;
    SetRect(pRect);
    m_sink = pSink;
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] { Run(); });
    return TRUE;
  }

  void SetRect(const RECT* pRect) override {
    if (!pRect) return;
    CMutexScope lock(m_mu);
    m_rect = *pRect;
  }

  void Stop() override {
    if (!m_thread.joinable()) return;
    SetEvent(m_stop);
    m_thread.join();
    CloseHandle(m_stop);
    m_stop = nullptr;
  }

 private:
  void Run() {
    auto src = CreateDesktopSource();
    ScreenEncoder enc;
    std::vector<uint32_t> px;
    DWORD lastRefresh = GetTickCount();
    bool first = true;
    // The first capture at once, then ten a second.
    DWORD wait = 0;
    while (WaitForSingleObject(m_stop, wait) == WAIT_TIMEOUT) {
      wait = kRecordPeriodMs;
      RECT rc;
      {
        CMutexScope lock(m_mu);
        rc = m_rect;
      }
      const RECT cap = ClipCapture(rc, src->Screen());
      const int w = cap.right - cap.left, h = cap.bottom - cap.top;
      if (!ScreenSizeOk(w, h) || !src->Grab(cap, px)) continue;
      const DWORD now = GetTickCount();
      const bool full = first || now - lastRefresh >= kRecordRefreshMs;
      enc.Encode(px.data(), w, h, full,
                 [&](uint32_t flags, const uint8_t* d, size_t len) { m_sink->OnScreenData(flags, d, int(len)); });
      if (full) lastRefresh = now;
      first = false;
    }
  }

  CStdMutex m_mu;
  RECT m_rect GUARDED_BY(m_mu){};
  IScreenDataSink* m_sink = nullptr;
  HANDLE m_stop = nullptr;
  std::thread m_thread;
};

class ScreenPlay final : public IScreenPlay {
 public:
  BOOL Start(HWND hWnd, COLORREF crBack) override { return m_view.Create(hWnd, crBack); }
  void Place(HWND hWnd, RECT rc) override {
    // An empty area hides the picture (the player's layouts use it so).
    if (rc.right <= rc.left || rc.bottom <= rc.top) {
      m_view.Show(SW_HIDE);
      return;
    }
    m_view.Place(hWnd, rc);
    m_view.Show(SW_SHOW);
  }
  void Reserved2() override {}
  void Play(DWORD dwFlags, const BYTE* pData, int nLen) override {
    if (!pData || nLen <= 0) {
      Log("empty screen record dropped\n");
      return;
    }
    m_view.Apply(dwFlags, pData, size_t(nLen));
  }
  void Stop() override { m_view.Destroy(); }

 private:
  ScreenView m_view;
};

}  // namespace

IScreenRecorder* NewScreenRecorder() { return new ScreenRecorder(); }
void DeleteScreenRecorder(IScreenRecorder* p) { delete static_cast<ScreenRecorder*>(p); }
IScreenPlay* NewScreenPlay() { return new ScreenPlay(); }
void DeleteScreenPlay(IScreenPlay* p) { delete static_cast<ScreenPlay*>(p); }

}  // namespace deskshare
