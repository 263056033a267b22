// Paces the frames that the FEC path rebuilds on their way to the decoder.
// Each frame is played at its timestamp + the mean arrival offset of the
// last five frames + a play-out delay. The delay starts at 40 ms, grows by
// 5 ms whenever the queue runs dry (up to MaxVideoCache, from [Quorlan] of
// "quorlan.ini" in the program folder, default 1000) and shrinks by the
// factor 0.618 when the queue has stayed well filled over two 10 s periods.
// At most one frame plays per timer step; no frame is ever dropped.
//
// Insert runs on the owner's FEC thread, the timer step and the write
// callback on the cache's own thread. Times follow the multimedia clock.
#pragma once

#include <atomic>
#include <deque>

#include "winbase.h"

class CVideoPlayoutCache {
 public:
  typedef void (*WriteCallback)(void* owner, BYTE* frame, int len);

  static constexpr int kPooledBytes = 10216;
  static constexpr DWORD kStartDelay = 40;

  CVideoPlayoutCache();
  ~CVideoPlayoutCache();

  // bThread FALSE: no cache thread; the caller runs OnTimer (tests).
  BOOL Start(void* owner, WriteCallback cb, BOOL bThread = TRUE);
  BOOL Insert(DWORD dwTimeStamp, BYTE* pFrame, int nLen);
  // Ends the cache thread (always joined) and frees every node.
  void Stop();

  DWORD GetDelay() const { return m_dwDelay; }
  DWORD GetMaxDelay() const { return m_dwMaxDelay; }
  int GetQueued();
  int GetPooled();
  DWORD GetPeriod() const { return m_dwPeriod; }
  // One step of the cache thread: plays at most one due frame and sets the
  // next period.
  void OnTimer();

 private:
  struct Node {
    int nLen = 0;
    DWORD dwPlayTime = 0;
    bool bPooled = false;
    DWORD dwTimeStamp = 0;
    BYTE* pData = nullptr;
  };
  static DWORD WINAPI ThreadThunk(LPVOID p);
  Node* TakeNode(int nLen);
  void ReturnNode(Node* n);

  void* m_pOwner = nullptr;
  WriteCallback m_pfnWrite = nullptr;
  HANDLE m_hStop = nullptr;
  HANDLE m_hThread = nullptr;
  std::atomic<DWORD> m_dwPeriod{30};
  std::atomic<DWORD> m_dwDelay{kStartDelay};
  DWORD m_dwMaxDelay = 1000;
  std::atomic<DWORD> m_dwStarted{0};
  int m_Offsets[5] = {};
  int m_nIndex = 0;
  int m_nAverage = 0;
  std::atomic<DWORD> m_dwAdaptTick{0};
  int m_nMinLen = 9999;
  int m_nMaxLen = 0;
  int m_nPrevMeasure = 0;
  CRITICAL_SECTION m_csQueue;
  std::deque<Node*> m_Queue;
  CRITICAL_SECTION m_csFree;
  std::deque<Node*> m_Free;
};
