// deskshare: the screen library. Three objects, each made and freed by the
// library's own exports:
//
// - IRemoteControl: logs in to a screen server, sends an area of this
//   screen to the room (StartSend) or shows another participant's area in a
//   window (StartRecv).
// - IScreenRecorder: captures an area of the screen and hands every piece
//   of screen data to an IScreenDataSink (a record file stores them).
// - IScreenPlay: draws such pieces, fed one by one in their order, into a
//   window (the record player).
//
// How it works inside (all of it ours):
//
// Sources. A sender captures the real X11 screen when the program shows its
// desktop in a window of an X11 session (MIT-SHM XShmGetImage, plain
// XGetImage when the server refuses shared memory; a rectangle of the
// program's desktop is read where its screen window shows it), otherwise the
// platform's composed virtual desktop (headless runs, tests). Under Wayland
// (WAYLAND_DISPLAY set, real screen) capture through X11 would only see X
// clients: StartSend asks the desktop's screen-cast portal (D-Bus session
// bus) for a screen, the user picks it in the desktop's own dialog while
// StartSend waits, and its pictures arrive through PipeWire; capture
// rectangles are taken in that screen's coordinates. Without the portal
// StartSend fails; receiving works. The screen recorder always
// records the virtual desktop, which is what the main display area shows.
//
// Coding. The picture is cut into 64 x 64 tiles; a tile goes out when it
// changed since the last capture, zlib-compressed, in 32-bit colour or in
// RGB332 (SetColorMode(0)). All tiles go out on a full refresh: at the
// start, when a viewer joins, and every SetSendParam(bits per second,
// refresh ms) refresh period. A piece of screen data is at most 8,294 bytes
// (one record of a record file); a tile too large for one piece is sent as
// bands of rows. The first piece of a full refresh carries flag bit 0;
// pieces are numbered, and a drawer that misses one (a seek in a record
// file) draws nothing until the next flag-bit-0 piece. Pieces are checked
// against their own length and the screen (at most 8,192 x 8,192) before
// anything is drawn; a bad piece is dropped with a log line.
//
// Threads. IRemoteControl runs a link thread (connect, login, receive,
// reconnect) and, while sending, a capture thread (10 captures a second);
// IRemoteControlSink is called on those threads. IScreenRecorder calls its
// sink on its own capture thread; Stop joins it. IScreenPlay decodes on the
// caller's thread. The views are child windows created on the thread that
// calls StartRecv / Start and painted there.
//
// Input. A viewer with EnableControl(1) sends its view's mouse and keys
// (SendKey) to the sender; the server stamps each with the viewer's user id.
// The sender injects them into what it sends (XTest on the X11 screen, the
// platform's input on the virtual desktop), positions clamped to the
// capture area, only from the viewer it admits: in remote assistance
// (StartSend with input) the control peer (SetControlPeer), in a broadcast
// the viewers granted input (AllowInput). Stop turns input off before
// anything else; everything else is dropped, logged once per viewer.
//
// Keys are secrets: never written to a log.
//
//   IRemoteControl* rc = Zel_CreateRemoteControl();
//   rc->Init("10.0.0.5", 7006, myId, myKey, &sink, 0);   // sink slot 0: 0 = logged in
//   rc->SetReconnect(1);
//   rc->StartSend(0, 0, 0, 0, FALSE);                      // the whole screen
//   ...
//   rc->Stop(); rc->Uninit(); Zel_DestroyRemoteControl(rc);
#pragma once

#include "windows.h"

#define DESKSHARE_API extern "C" __attribute__((visibility("default")))

// Called by the library on its threads. Slot 0: the login result (0 logged
// in, else an error: 1 no connection, 2 refused, 3 no answer). Slot 1: not
// used. Slot 2: receive state (1 the link is back, call Reconnect to resume
// the picture; 2 the picture stopped and the link will not come back).
// Slot 3: send state (3 the link is back and sending resumed: announce the
// broadcast again; 4 the screen's stream ended, nothing more is sent: stop
// the broadcast). The second argument is 0.
class IRemoteControlSink {
 public:
  virtual void OnRCConnect(int nCode) = 0;
  virtual void OnRCNotify(int nValue) = 0;
  virtual int OnRCState(int nCode, LPARAM lParam) = 0;
  virtual int OnRCPeerState(int nCode, LPARAM lParam) = 0;

 protected:
  ~IRemoteControlSink() = default;
};

class IRemoteControl {
 public:
  // 0: connects and logs in on the link thread; the result reaches the
  // sink's slot 0. FALSE when already initialised or the arguments are bad.
  virtual BOOL Init(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink,
                    int nReserved) = 0;
  // 1: stops everything and closes the link.
  virtual void Uninit() = 0;
  // 2: sends that area of the screen (all four 0: the whole screen).
  // FALSE without a login, or when this session's screen cannot be
  // captured (Wayland without the screen-cast portal): GetLastError() is
  // then ERROR_NOT_SUPPORTED; ERROR_CANCELLED when the user said no in the
  // desktop's dialog.
  virtual BOOL StartSend(int left, int top, int right, int bottom, BOOL bInput) = 0;
  // 3: stops sending or receiving.
  virtual void Stop() = 0;
  // 4: TRUE stops capturing (nothing is sent), FALSE resumes.
  virtual void Pause(BOOL bPause) = 0;
  // 5: the area for the next capture (screen coordinates).
  virtual void SetCaptureRect(int left, int top, int right, int bottom) = 0;
  // 6: cap on bits per second, and the full-refresh period in ms.
  virtual void SetSendParam(int nBitsPerSecond, int nRefreshMs) = 0;
  // 7: a broadcast (StartSend without input): that viewer's input is
  // injected (on) or dropped (off). Stop forgets every grant.
  virtual void AllowInput(WORD wUserID, BOOL bOn) = 0;
  // 8: remote assistance (StartSend with input): the one viewer whose
  // input is injected; called after StartSend, forgotten by Stop.
  virtual void SetControlPeer(WORD wUserID) = 0;
  // 9: shows the sender's screen in a child of hWnd filling its client
  // area (scaled down when larger), centred on the background colour. FALSE without a login.
  virtual BOOL StartRecv(WORD wSenderID, DWORD dwSenderKey, HWND hWnd, COLORREF crBack, BOOL bInput) = 0;
  // 10: after slot 2 value 1: asks for the picture again.
  virtual BOOL Reconnect() = 0;
  // 11: 1 re-establishes a lost link, 0 does not.
  virtual void SetReconnect(int nReconnect) = 0;
  // 12: shows (SW_SHOW) or hides (SW_HIDE) the view.
  virtual void ShowWindow(int nCmdShow) = 0;
  // 13: the view moves into hWnd's client area (the rectangle is the
  // least size it takes when hWnd has no client area yet).
  virtual void SetViewWindow(HWND hWnd, int left, int top, int right, int bottom) = 0;
  // 14: while receiving, the view's mouse (moves, buttons, wheel) and
  // keys go to the sender, in its picture's coordinates; the sender
  // injects them only when it admits this viewer (slots 7 and 8).
  virtual void EnableControl(BOOL bEnable) = 0;
  // 15: WM_KEYDOWN / WM_SYSKEYDOWN / WM_KEYUP / WM_SYSKEYUP to the sender
  // while control is enabled.
  virtual void SendKey(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
  // 16: 1 true colour, 0 256 colours (RGB332).
  virtual void SetColorMode(int nMode) = 0;
  // 17: TRUE while sending shows a stop button of the library's own on the
  // screen (the X11 screen, beside the program's window): the caller then
  // shows none of its own.
  virtual BOOL StopButtonShown() { return FALSE; }

 protected:
  ~IRemoteControl() = default;
};

// Receives the screen recorder's pieces, on the recorder's thread.
class IScreenDataSink {
 public:
  virtual void OnScreenData(DWORD dwFlags, const BYTE* pData, int nLen) = 0;

 protected:
  ~IScreenDataSink() = default;
};

class IScreenRecorder {
 public:
  // Captures the rectangle (screen coordinates) ten times a second and
  // hands the pieces to the sink; the first is a full refresh, and one
  // follows every 10 s so a player can start at a seek. FALSE when
  // already running or the rectangle is empty.
  virtual BOOL Start(const RECT* pRect, IScreenDataSink* pSink) = 0;
  // The rectangle for the next capture.
  virtual void SetRect(const RECT* pRect) = 0;
  // Joins the capture thread: no call reaches the sink afterwards.
  virtual void Stop() = 0;

 protected:
  ~IScreenRecorder() = default;
};

class IScreenPlay {
 public:
  // 0: the view is a child of hWnd filling its client area, on crBack.
  virtual BOOL Start(HWND hWnd, COLORREF crBack) = 0;
  // 1: the view takes that rectangle of hWnd (client coordinates).
  virtual void Place(HWND hWnd, RECT rc) = 0;
  virtual void Reserved2() = 0;
  // 3: draws one recorded piece (as the recorder handed it out).
  virtual void Play(DWORD dwFlags, const BYTE* pData, int nLen) = 0;
  // 4: destroys the view.
  virtual void Stop() = 0;

 protected:
  ~IScreenPlay() = default;
};

DESKSHARE_API IRemoteControl* Zel_CreateRemoteControl(void);
DESKSHARE_API void Zel_DestroyRemoteControl(IRemoteControl* p);
DESKSHARE_API IScreenRecorder* Zel_CreateScreenRecorder(void);
DESKSHARE_API void Zel_DestroyScreenRecorder(IScreenRecorder* p);
DESKSHARE_API IScreenPlay* Zel_CreateScreenPlay(void);
DESKSHARE_API void Zel_DestroyScreenPlay(IScreenPlay* p);
