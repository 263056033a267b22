// CVideoRemote: the received (or replayed) video of one media id. Plain
// pieces are joined at once and written to the decode entry; FEC packets go
// through the FEC decoder on a thread of the view's own and are paced by a
// play-out cache. A window too small to be seen pauses the stream at the
// sender; height changes are reported so that the sender can switch its
// size preset.
//
// ProcessRecvVideoData runs on the stream thread (or the player's thread);
// the caller serialises it with StartPreview/StopPreview and deletion.
#pragma once

#include <atomic>
#include <vector>

#include "FecDecoder.h"
#include "MediaInterfaces.h"
#include "VideoApi.h"
#include "VideoPlayoutCache.h"
#include "winbase.h"

class CVideoRemote : public IVideoRemote {
 public:
  static constexpr int kJoinBytes = 128000;

  CVideoRemote(WORD wMediaID, IMediaSender* pSender);
  ~CVideoRemote() override;
  CVideoRemote(const CVideoRemote&) = delete;
  CVideoRemote& operator=(const CVideoRemote&) = delete;

  BOOL StartPreview(WPARAM wParam, HWND hWnd, UINT msg) override;
  void StopPreview() override;
  void SetPreviewPos(RECT* r) override;
  void Refresh() override;
  BOOL Snapshot(char* path) override;
  void SetDrawTextAt(char* text, int x, int y, BOOL bShow) override;
  int SetFrameSink(int cookie, IVideoFrameSink* sink) override;
  int GetVideoFormat(tagBITMAPINFOHEADER* out) override;
  void EnableRender(BOOL bEnable) override;
  void SetDrawText(char* text, BOOL bShow) override;
  int AddPicture(char* path, int x, int y, BOOL bShow) override;
  int SetLogo(char* path, int pos, BOOL bShow) override;

  void ProcessRecvVideoData(BYTE* pkt, UINT len);

  WORD GetMediaID() const { return m_wMediaID; }
  DWORD GetDecodeID() const { return m_dwDecodeID; }
  BOOL IsPaused() const { return m_bPaused; }
  BOOL IsFecRunning() const { return m_hThread != nullptr; }
  // Times the FEC thread woke to read the decoder; its play-out cache.
  DWORD GetFecWakes() const { return m_dwFecWakes; }
  CVideoPlayoutCache* GetPlayoutCache() { return &m_Cache; }

 protected:
  void RecvVideoData(BYTE* pkt, UINT len);
  DWORD ThreadProc();
  void StopFecThread();
  static void RenderWrite(void* owner, BYTE* frame, int len);
  static DWORD WINAPI ThreadThunk(LPVOID p);

  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  WORD m_wMediaID;
  IMediaSender* m_pSender;
  BYTE m_bFecMode = 0;
  HANDLE m_hStop = nullptr;
  HANDLE m_hData = nullptr;  // set when FEC packets arrive: the thread wakes on it
  CFecDecoder m_FecDecoder;
  CVideoPlayoutCache m_Cache;  // started and stopped by each FEC thread run
  std::atomic<DWORD> m_dwFecWakes{0};
  RECT m_LastRect{-1, -1, -1, -1};
  BOOL m_bPaused = FALSE;
  std::atomic<DWORD> m_dwDecodeID{0};  // read by the cache thread too
  std::vector<BYTE> m_Join;
  int m_nJoinLen = 0;
  BYTE m_bMainNum = 0;
  BYTE m_bSubNum = 0;
};
