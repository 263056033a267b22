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
//
// The thread steps every period while a step can change what plays: frames
// are queued, or the delay is still growing while the queue is dry. Once
// neither holds it sleeps until Insert or Stop; Insert first replays the
// empty steps it slept through (their adaptation bookkeeping), so the timing
// is the same as if it had kept stepping every 30 ms.
#pragma once

#include <atomic>
#include <deque>

#include "critsec.h"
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
  // Timer steps run so far, and whether the thread sleeps until Insert/Stop.
  DWORD GetSteps() const { return m_dwSteps; }
  BOOL IsIdle();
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
  DWORD Run();
  DWORD NextWait(bool woken);
  void CatchUpIdleSteps(DWORD now) REQUIRES(m_csQueue);
  void SetIdle(bool idle);
  void Account(DWORD now, int count) REQUIRES(m_csQueue);
  void GrowIfDry(bool empty) REQUIRES(m_csQueue);
  Node* TakeNode(int nLen);
  void ReturnNode(Node* n);

  void* m_pOwner = nullptr;
  WriteCallback m_pfnWrite = nullptr;
  HANDLE m_hStop = nullptr;
  HANDLE m_hThread = nullptr;
  HANDLE m_hWake = nullptr;  // set by Insert when the thread sleeps idle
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
  std::atomic<DWORD> m_dwSteps{0};
  DWORD m_dwLastStep = 0;  // when the last step ran (or Start)
  CCritSection m_csQueue;
  DWORD m_dwNextStep GUARDED_BY(m_csQueue) = 0;  // after a wake: when the next step falls due
  bool m_bIdle GUARDED_BY(m_csQueue) = false;    // the thread sleeps without limit
  std::deque<Node*> m_Queue GUARDED_BY(m_csQueue);
  CCritSection m_csFree;
  std::deque<Node*> m_Free GUARDED_BY(m_csFree);
};
