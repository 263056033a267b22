// IRemoteControl: the link to the screen server, the sender's capture loop
// and the viewer.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "DeskLog.h"
#include "DeskShareImpl.h"
#include "ScreenCodec.h"
#include "ScreenInput.h"
#include "ScreenSource.h"
#include "ScreenView.h"
#include "ScreenWire.h"
#include "critsec.h"
#include "deskshare.h"
#include "tcpwire.h"
#include "winerror.h"

namespace deskshare {

namespace {

constexpr int kCapturePeriodMs = 100;  // 10 captures a second
constexpr DWORD kChangeGapMs = 15;     // reported changes: at most one capture per 15 ms
constexpr DWORD kKeepAliveMs = 5000;
constexpr int kLoginWaitSec = 10;
constexpr DWORD kRetryMs = 1000;

class RemoteControl final : public IRemoteControl {
 public:
  RemoteControl() { tcpwire_startup(); }
  ~RemoteControl() {
    Uninit();
    tcpwire_cleanup();
  }

  BOOL Init(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink, int) override {
    if (!szServer || !*szServer || !wPort || !pSink) return FALSE;
    // A link whose login failed has ended by itself: a new Init may follow,
    // even from a caller the failure was just told to (not from its callback).
    if (m_linkThread.joinable() && m_linkEnded && m_linkThread.get_id() != std::this_thread::get_id())
      m_linkThread.join();
    CMutexScope lock(m_mu);
    if (m_linkThread.joinable()) return FALSE;
    m_linkEnded = false;
    m_server = szServer;
    m_port = wPort;
    m_userId = wUserID;
    m_key = dwKey;
    m_sink = pSink;
    m_quit = false;
    m_firstLogin = true;
    m_linkThread = std::thread([this] {
      LinkLoop();
      m_linkEnded = true;
    });
    Log("Init %s:%u user %u\n", m_server.c_str(), m_port, m_userId);
    return TRUE;
  }

  void Uninit() override {
    Stop();
    uint32_t h;
    {
      CMutexScope lock(m_mu);
      m_quit = true;
      h = m_link;
    }
    m_cv.notify_all();
    if (h) tcpwire_disconnect(h);
    if (m_linkThread.joinable()) m_linkThread.join();
  }

  BOOL StartSend(int left, int top, int right, int bottom, BOOL bInput) override {
    Stop();
    {
      CMutexScope lock(m_mu);
      if (!LoggedInOrSoonLocked(lock)) return FALSE;
    }
    // Outside the lock: under Wayland this waits for the user's choice in
    // the desktop's dialog, and the link thread goes on meanwhile.
    std::string error;
    DWORD code = ERROR_NOT_SUPPORTED;
    auto source = CreateSenderSource(&error, &code);
    if (!source) {
      Log("StartSend: %s\n", error.c_str());
      SetLastError(code);
      return FALSE;
    }
    CMutexScope lock(m_mu);
    if (!m_loggedIn) return FALSE;
    m_rect = RECT{left, top, right, bottom};
    m_input = bInput != FALSE;
    m_sending = true;
    m_refresh = true;
    SendStartLocked();
    std::shared_ptr<ScreenSource> src(std::move(source));
    m_source = src;
    m_screenKnown = false;
    m_gate.Begin(m_input);
    // Others may work this screen: a stop in sight above every window.
    if (m_input) src->ShowStopButton([this] { StopButtonPressed(); });
    m_capStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_capThread = std::thread([this, src] { CaptureLoop(src); });
    Log("StartSend %d,%d,%d,%d\n", left, top, right, bottom);
    return TRUE;
  }

  BOOL StopButtonShown() override {
    CMutexScope lock(m_mu);
    return m_source && m_source->StopButtonWindow() != 0;
  }

  void Stop() override {
    // Input off first: the gate admits nothing from here on. Injection
    // never waits for a window's thread (the platform queues input from
    // the link thread), so the link thread can always be joined here.
    m_gate.End();
    std::shared_ptr<ScreenSource> shown;
    {
      CMutexScope lock(m_mu);
      shown = m_source;
    }
    if (shown) shown->HideStopButton();
    if (m_capThread.joinable()) {
      SetEvent(m_capStop);
      m_capThread.join();
      CloseHandle(m_capStop);
      m_capStop = nullptr;
    }
    uint32_t h = 0;
    bool was;
    {
      CMutexScope lock(m_mu);
      was = m_sending || m_receiving;
      m_sending = m_receiving = false;
      m_source.reset();
      if (m_loggedIn) h = m_link;
    }
    if (was && h) {
      const uint8_t stop = wire::kStop;
      tcpwire_send(h, &stop, 1);
    }
    m_view.Destroy();
  }

  void Pause(BOOL bPause) override { m_paused = bPause != FALSE; }

  void SetCaptureRect(int left, int top, int right, int bottom) override {
    CMutexScope lock(m_mu);
    m_rect = RECT{left, top, right, bottom};
  }

  void SetSendParam(int nBitsPerSecond, int nRefreshMs) override {
    if (nBitsPerSecond > 0) m_bitsPerSecond = nBitsPerSecond;
    if (nRefreshMs > 0) m_refreshMs = nRefreshMs;
  }

  void AllowInput(WORD wUserID, BOOL bOn) override { m_gate.Allow(wUserID, bOn != FALSE); }
  void SetControlPeer(WORD wUserID) override { m_gate.SetControlPeer(wUserID); }

  BOOL StartRecv(WORD wSenderID, DWORD dwSenderKey, HWND hWnd, COLORREF crBack, BOOL) override {
    Stop();
    {
      CMutexScope lock(m_mu);
      if (!LoggedInOrSoonLocked(lock)) return FALSE;
    }
    if (!m_view.Create(hWnd, crBack)) return FALSE;
    CMutexScope lock(m_mu);
    m_senderId = wSenderID;
    m_senderKey = dwSenderKey;
    m_receiving = true;
    SendRecvLocked();
    Log("StartRecv from %u\n", wSenderID);
    return TRUE;
  }

  BOOL Reconnect() override {
    CMutexScope lock(m_mu);
    if (!m_loggedIn || !m_receiving) return FALSE;
    m_view.Reset();
    SendRecvLocked();
    return TRUE;
  }

  void SetReconnect(int nReconnect) override { m_reconnect = nReconnect != 0; }
  void ShowWindow(int nCmdShow) override { m_view.Show(nCmdShow); }

  void SetViewWindow(HWND hWnd, int left, int top, int right, int bottom) override {
    RECT client{};
    if (hWnd) GetClientRect(hWnd, &client);
    m_view.Place(hWnd, client.right > 0 && client.bottom > 0 ? RECT{} : RECT{left, top, right, bottom});
  }

  void EnableControl(BOOL bEnable) override {
    m_control = bEnable != FALSE;
    if (m_control)
      m_view.SetInputSink([this](const InputEvent& e) { SendInput(e); });
    else
      m_view.SetInputSink(nullptr);
  }

  void SendKey(UINT uMsg, WPARAM wParam, LPARAM) override {
    InputEvent e;
    if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN)
      e.kind = kKeyDown;
    else if (uMsg == WM_KEYUP || uMsg == WM_SYSKEYUP)
      e.kind = kKeyUp;
    else
      return;
    if (wParam == 0 || wParam > 254) return;
    e.vk = uint16_t(wParam);
    SendInput(e);
  }
  void SetColorMode(int nMode) override { m_trueColour = nMode != 0; }

  ScreenView& View() { return m_view; }

  // The source's stop button: input off at once, then the owner hears it
  // (slot 2, value 3) and ends the session.
  void StopButtonPressed() {
    m_gate.End();
    Log("stop button pressed: input off\n");
    if (m_sink) m_sink->OnRCState(3, 0);
  }

 private:
  // The program offers a broadcast as soon as its window shows, which can be
  // before the first login to the screen server is through: a start asked
  // meanwhile waits for that login (bounded by the login's own wait) instead
  // of failing without a word. False when there is no link to use.
  bool LoggedInOrSoonLocked(CMutexScope& lock) REQUIRES(m_mu) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLoginWaitSec + 5);
    while (!m_loggedIn && m_firstLogin && !m_quit)
      if (!lock.WaitUntil(m_cv, deadline)) break;
    return m_loggedIn;
  }

  // A viewer's input to the sender it watches, while control is enabled.
  void SendInput(const InputEvent& e) {
    CMutexScope lock(m_mu);
    if (!m_control || !m_receiving || !m_loggedIn) return;
    std::vector<uint8_t> m{wire::kInput};
    EncodeInput(e, m);
    tcpwire_send(m_link, m.data(), int(m.size()));
  }

  // A viewer's input at the sender: injected only from a viewer the gate
  // admits, at its place in the capture area.
  void Inject(const uint8_t* p, size_t n) {
    InputEvent e;
    if (n != 3 + kInputSize || !DecodeInput(p + 3, n - 3, &e)) {
      Log("bad input message (%zu bytes) dropped\n", n);
      return;
    }
    const uint16_t viewer = wire::Get16(p + 1);
    bool first = false;
    if (!m_gate.Admit(viewer, &first)) {
      if (first) Log("input of user %u dropped: not allowed\n", viewer);
      return;
    }
    std::shared_ptr<ScreenSource> src;
    RECT rc, screen;
    bool screenKnown;
    {
      CMutexScope lock(m_mu);
      src = m_source;
      rc = m_rect;
      screen = m_screen;
      screenKnown = m_screenKnown;
    }
    if (!src) return;
    // The screen as the last picture found it: what the viewer clicked on,
    // without asking the display server again for every event.
    const RECT cap = ClipCapture(rc, screenKnown ? screen : src->Screen());
    if (cap.right <= cap.left || cap.bottom <= cap.top) return;
    int x = 0, y = 0;
    MapToCapture(e.x, e.y, cap.left, cap.top, cap.right, cap.bottom, &x, &y);
    src->Inject(e, x, y);
  }

  void SendStartLocked() REQUIRES(m_mu) {
    std::vector<uint8_t> m{wire::kSend};
    wire::Put32(m, uint32_t(m_rect.left));
    wire::Put32(m, uint32_t(m_rect.top));
    wire::Put32(m, uint32_t(m_rect.right));
    wire::Put32(m, uint32_t(m_rect.bottom));
    m.push_back(m_input ? 1 : 0);
    tcpwire_send(m_link, m.data(), int(m.size()));
  }

  void SendRecvLocked() REQUIRES(m_mu) {
    std::vector<uint8_t> m{wire::kRecv};
    wire::Put16(m, m_senderId);
    wire::Put32(m, m_senderKey);
    tcpwire_send(m_link, m.data(), int(m.size()));
  }

  // 0 logged in, 1 no connection, 2 refused, 3 no answer.
  int Login(uint32_t h) {
    std::vector<uint8_t> m{wire::kLogin};
    wire::Put16(m, m_userId);
    wire::Put32(m, m_key);
    if (tcpwire_send(h, m.data(), int(m.size())) != int(m.size())) return 1;
    uint8_t buf[64];
    for (;;) {
      const int n = tcpwire_recv(h, buf, sizeof buf, kLoginWaitSec);
      if (n < 0) return 1;
      if (n == 0) return 3;
      if (n >= 2 && buf[0] == wire::kLoginResult) return buf[1] == 0 ? 0 : 2;
    }
  }

  void LinkLoop() {
    bool everIn = false;
    for (;;) {
      uint32_t h = tcpwire_create();
      {
        CMutexScope lock(m_mu);
        if (m_quit) {
          m_firstLogin = false;
          lock.Unlock();
          m_cv.notify_all();
          tcpwire_closesocket(&h);
          return;
        }
        m_link = h;
      }
      int result = h && tcpwire_connect(h, m_server.c_str(), m_port) ? Login(h) : 1;
      if (result == 0) {
        bool sending, receiving;
        {
          CMutexScope lock(m_mu);
          m_loggedIn = true;
          m_firstLogin = false;
          sending = m_sending;
          receiving = m_receiving;
          if (sending && everIn) {
            m_refresh = true;
            SendStartLocked();
          }
        }
        m_cv.notify_all();
        if (!everIn) {
          everIn = true;
          Log("logged in\n");
          m_sink->OnRCConnect(0);
        } else {
          Log("link back\n");
          if (sending) m_sink->OnRCPeerState(3, 0);
          if (receiving) m_sink->OnRCState(1, 0);
        }
        Receive(h);
      }
      bool receiving;
      {
        CMutexScope lock(m_mu);
        m_loggedIn = false;
        m_firstLogin = false;
        m_link = 0;
        receiving = m_receiving;
      }
      m_cv.notify_all();
      tcpwire_closesocket(&h);
      if (!everIn) {
        Log("login failed (%d)\n", result);
        // Over before the sink hears of it: a caller told of the failure
        // may Init again at once, and that Init waits for this thread's end.
        m_linkEnded = true;
        m_sink->OnRCConnect(result);
        return;
      }
      CMutexScope lock(m_mu);
      if (m_quit) return;
      if (!m_reconnect) {
        lock.Unlock();
        Log("link lost\n");
        if (receiving) m_sink->OnRCState(2, 0);
        return;
      }
      const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryMs);
      while (!m_quit)
        if (!lock.WaitUntil(m_cv, retry)) break;
      if (m_quit) return;
    }
  }

  void Receive(uint32_t h) {
    std::vector<uint8_t> buf(16 + kMaxPiece);
    DWORD lastSent = GetTickCount();
    for (;;) {
      const int n = tcpwire_recv_wait(h, buf.data(), int(buf.size()), 1, 0);
      if (n < 0 || m_quit) return;
      if (GetTickCount() - lastSent >= kKeepAliveMs) {
        const uint8_t k = wire::kKeepAlive;
        tcpwire_send(h, &k, 1);
        lastSent = GetTickCount();
      }
      if (n > 0) Dispatch(buf.data(), size_t(n));
    }
  }

  void Dispatch(const uint8_t* p, size_t n) {
    switch (p[0]) {
      case wire::kPieceOut: {
        if (n < 7) {
          Log("short screen message (%zu bytes) dropped\n", n);
          return;
        }
        const uint16_t sender = wire::Get16(p + 1);
        bool mine;
        {
          CMutexScope lock(m_mu);
          mine = m_receiving && sender == m_senderId;
        }
        if (mine) m_view.Apply(wire::Get32(p + 3), p + 7, n - 7);
        return;
      }
      case wire::kViewerJoined: m_refresh = true; return;
      case wire::kInputOut: Inject(p, n); return;
      case wire::kRecvResult:
        if (n >= 2 && p[1] != 0) Log("receive refused (%u)\n", p[1]);
        return;
      case wire::kSendResult:
      case wire::kKeepAlive:
      case wire::kLoginResult: return;
      default: Log("unknown screen message %u (%zu bytes) dropped\n", p[0], n); return;
    }
  }

  // Captures when the X server reports a change (at most one capture per
  // kChangeGapMs), else every kCapturePeriodMs; the source marks the changed
  // tiles as it copies the picture, so the coder compares nothing itself.
  void CaptureLoop(std::shared_ptr<ScreenSource> src) {
    ScreenEncoder enc;
    std::vector<uint32_t> px;
    // The tiles changed since the last picture coded (a capture skipped
    // over the bit budget adds to them); unknown when a capture marked none.
    std::vector<uint8_t> changed, pending;
    bool pendingKnown = true;
    std::vector<uint8_t> msg;
    DWORD lastRefresh = GetTickCount(), windowStart = GetTickCount(), lastCapture = 0;
    uint64_t windowBytes = 0;
    bool first = true;
    const bool reported = src->ReportsChanges();
    for (;;) {
      if (reported) {
        // A change ends the wait at once; the period still bounds it, for
        // the refresh and the stop.
        const DWORD since = GetTickCount() - lastCapture;
        if (!first && since < kChangeGapMs && WaitForSingleObject(m_capStop, kChangeGapMs - since) != WAIT_TIMEOUT)
          break;
        src->WaitForChange(kCapturePeriodMs);
        if (WaitForSingleObject(m_capStop, 0) != WAIT_TIMEOUT) break;
      } else if (WaitForSingleObject(m_capStop, kCapturePeriodMs) != WAIT_TIMEOUT) {
        break;
      }
      if (src->Ended()) {
        // The desktop stopped the stream: the owner ends the broadcast.
        Log("the screen's stream ended: sending stops\n");
        if (m_sink) m_sink->OnRCPeerState(4, 0);
        return;
      }
      if (m_paused) continue;
      RECT rc;
      uint32_t h;
      const RECT screen = src->Screen();
      {
        CMutexScope lock(m_mu);
        rc = m_rect;
        h = m_link;
        m_screen = screen;
        m_screenKnown = true;
      }
      const RECT cap = ClipCapture(rc, screen);
      const int w = cap.right - cap.left, ht = cap.bottom - cap.top;
      if (!ScreenSizeOk(w, ht) || !src->GrabChanges(cap, kTile, px, changed)) continue;
      const DWORD now = GetTickCount();
      lastCapture = now;
      if (changed.empty()) {
        pendingKnown = false;
      } else if (pending.size() != changed.size()) {
        pending = changed;  // another size: the coder takes the picture whole anyway
      } else {
        for (size_t i = 0; i < pending.size(); ++i) pending[i] |= changed[i];
      }
      if (now - windowStart >= 1000) {
        windowStart = now;
        windowBytes = 0;
      }
      const bool full = first || m_refresh.exchange(false) || now - lastRefresh >= DWORD(m_refreshMs.load());
      // Over the bit budget only refreshes go out; changes wait and
      // go out together once the second is over.
      if (!full && windowBytes * 8 >= uint64_t(m_bitsPerSecond.load())) continue;
      enc.SetTrueColour(m_trueColour);
      windowBytes += enc.Encode(
          px.data(), w, ht, full,
          [&](uint32_t flags, const uint8_t* d, size_t len) {
            msg.assign(1, wire::kPiece);
            wire::Put32(msg, flags);
            msg.insert(msg.end(), d, d + len);
            if (h && tcpwire_send(h, msg.data(), int(msg.size())) < 0)
              m_refresh = true;  // the link broke: whole again once it is back
          },
          pendingKnown ? pending.data() : nullptr);
      std::fill(pending.begin(), pending.end(), 0);
      pendingKnown = true;
      if (full) lastRefresh = now;
      first = false;
    }
  }

  CStdMutex m_mu;
  std::condition_variable m_cv;
  std::thread m_linkThread, m_capThread;
  HANDLE m_capStop = nullptr;
  std::string m_server;
  WORD m_port = 0, m_userId = 0;
  DWORD m_key = 0;
  IRemoteControlSink* m_sink = nullptr;
  uint32_t m_link GUARDED_BY(m_mu) = 0;
  std::atomic<bool> m_quit{false}, m_linkEnded{false};
  bool m_loggedIn GUARDED_BY(m_mu) = false;
  bool m_firstLogin GUARDED_BY(m_mu) = false;  // the link's first login is under way
  bool m_sending GUARDED_BY(m_mu) = false;
  bool m_receiving GUARDED_BY(m_mu) = false;
  bool m_input GUARDED_BY(m_mu) = false;
  std::atomic<bool> m_reconnect{true}, m_paused{false}, m_refresh{false}, m_trueColour{true}, m_control{false};
  std::atomic<int> m_bitsPerSecond{2000000}, m_refreshMs{10000};
  RECT m_rect GUARDED_BY(m_mu){};
  WORD m_senderId GUARDED_BY(m_mu) = 0;
  DWORD m_senderKey GUARDED_BY(m_mu) = 0;
  ScreenView m_view;
  std::shared_ptr<ScreenSource> m_source GUARDED_BY(m_mu);  // while sending, for input
  // The source's screen at the last capture, for input (known once captured).
  RECT m_screen GUARDED_BY(m_mu) = {};
  bool m_screenKnown GUARDED_BY(m_mu) = false;
  InputGate m_gate;
};

}  // namespace

IRemoteControl* NewRemoteControl() { return new RemoteControl(); }
void DeleteRemoteControl(IRemoteControl* p) { delete static_cast<RemoteControl*>(p); }

}  // namespace deskshare
