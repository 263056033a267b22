// The TCP control link to the media server, shared by the full and the
// video-only media control: the control thread (connect, hello and login,
// receive, keep-alive, periodic work), SendControlData and CloseSocket.
// What a control does with each message and with a broken link is left to
// the derived class.
//
// Pauses between attempts wait on the stop event, so a logout never sits
// one out. Receives wait at most 2 s, less when a keep-alive or the
// derived class's periodic work falls due earlier.
#pragma once

#include <atomic>

#include "MediaProtocol.h"
#include "VideoLocal.h"
#include "avengine.h"
#include "MediaTrace.h"
#include "critsec.h"
#include "winbase.h"

class CMediaControlLink {
 public:
  static constexpr DWORD kRetryMs = 2000;

  CMediaControlLink(const char* szName, bool bHello);
  virtual ~CMediaControlLink();

  // 1 when sent or tried (a failed send marks the link broken), 0 when the
  // link is stopped.
  int SendLinkData(const BYTE* buf, int len);
  // Ends the control thread and releases the link.
  void CloseLink();
  // Stores the server, clears stop and connected, starts the thread unless
  // one runs; FALSE for a host of more than 15 characters.
  BOOL StartLink(WORD wMediaID, const char* host, WORD wPort, DWORD dwValue);

  BOOL IsStopped() const { return m_bStop; }
  BOOL IsConnected() const { return m_bConnected; }
  BOOL HasThread() const { return m_hThread != nullptr; }
  // Tick of the last keep-alive answer taken (0: none yet).
  DWORD LastKeepAliveAnswer() const { return m_dwAnswered; }
  // Connects tried since construction (what a retry pause is counted by).
  DWORD ConnectAttempts() const { return m_dwAttempts; }

 protected:
  // A well-formed server message (version and size checked).
  virtual void OnServerMessage(const MdMessage& msg) = 0;
  // Connecting failed or the established link broke.
  virtual void OnLinkFailed(bool bWasConnected) = 0;
  // Whether a broken link waits kRetryMs before the next connect.
  virtual bool WaitAfterBreak(bool bHadReply) = 0;
  // Periodic work on the control thread; returns ms until it is next due
  // (or INFINITE).
  virtual DWORD OnIdle(DWORD now) { return INFINITE; }

  void SetStopFlag();
  // What both controls do alike: the server's start, stop and size commands
  // for the local video and the keep-alive answer. TRUE when msg was one.
  BOOL HandleCommonMessage(const MdMessage& msg, CVideoLocal& video, IMediaControlNotify* notify);
  void OnKeepAliveAnswer(DWORD now) {
    m_KeepAlive.OnAnswer(now);
    m_dwAnswered = now;
  }

  const char* m_szName;  // "CMediaControl" or "CMediaControlLite"
  std::atomic<WORD> m_wMediaID{0};
  char m_szHost[16] = {};
  WORD m_wPort = 0;
  DWORD m_dwValue = 0;
  std::atomic<BOOL> m_bStop{FALSE};
  std::atomic<BOOL> m_bConnected{FALSE};

 private:
  static DWORD WINAPI ThreadThunk(LPVOID p);
  DWORD ThreadProc();
  BOOL Connect();
  void Dispatch(const BYTE* buf, int len);
  // Waits ms or until the stop; TRUE when stopped.
  bool Pause(DWORD ms);
  // ms until a keep-alive falls due.
  DWORD KeepAliveWait(DWORD now) const;

  const bool m_bHello;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hStopEvent = nullptr;
  // Orders Connect's replacement of the handle against CloseLink's
  // disconnect; the handle itself is read without it (atomic).
  CCritSection m_csLink;
  std::atomic<uint32_t> m_hLink{0};
  MdKeepAlive m_KeepAlive;
  std::atomic<DWORD> m_dwAnswered{0};
  std::atomic<DWORD> m_dwAttempts{0};
};
