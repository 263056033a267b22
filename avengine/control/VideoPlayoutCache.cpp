#include "VideoPlayoutCache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "MediaTrace.h"

namespace {

// "quorlan.ini" beside the program (not in whatever folder is current).
std::string ProgramIniPath() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n < sizeof path ? n : 0);
  size_t slash = s.find_last_of("\\/");
  s = slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
  return s + "quorlan.ini";
}

}  // namespace

CVideoPlayoutCache::CVideoPlayoutCache() = default;

CVideoPlayoutCache::~CVideoPlayoutCache() { Stop(); }

DWORD WINAPI CVideoPlayoutCache::ThreadThunk(LPVOID p) { return static_cast<CVideoPlayoutCache*>(p)->Run(); }

DWORD CVideoPlayoutCache::Run() {
  HANDLE events[2] = {m_hStop, m_hWake};
  DWORD wait = NextWait(false);
  for (;;) {
    DWORD r = WaitForMultipleObjects(2, events, FALSE, wait);
    if (r == WAIT_TIMEOUT)
      OnTimer();
    else if (r != WAIT_OBJECT_0 + 1)
      break;  // the stop
    wait = NextWait(r == WAIT_OBJECT_0 + 1);
  }
  return 0;
}

DWORD CVideoPlayoutCache::NextWait(bool woken) {
  DWORD wait = m_dwPeriod;
  m_csQueue.Enter();
  if (woken) {
    // Insert has replayed the steps slept through: the next keeps its time.
    int left = int(m_dwNextStep - timeGetTime());
    wait = DWORD(left < 0 ? 0 : left);
  } else if (m_Queue.empty() && (m_dwStarted == 0 || m_dwDelay == m_dwMaxDelay)) {
    // Empty steps from here on change nothing that plays: sleep.
    m_bIdle = true;
    wait = INFINITE;
  }
  m_csQueue.Leave();
  return wait;
}

// Called by Insert, under the queue lock, while the thread sleeps idle.
void CVideoPlayoutCache::CatchUpIdleSteps(DWORD now) {
  // Each step slept through would have found the queue empty, 30 ms apart.
  DWORD step = m_dwLastStep + 30;
  for (; int(now - step) >= 0; step += 30) {
    Account(step, 0);
    GrowIfDry(true);
    // Once one has seen the empty queue, the empty steps after it change
    // nothing until the next adaptation falls due (none before the first
    // frame): skip them, so that a long sleep costs no long loop.
    if (m_nMinLen == 0) {
      DWORD skip = (now - step) / 30;
      if (m_dwAdaptTick) skip = std::min<DWORD>(skip, (m_dwAdaptTick + 10000 - step) / 30);
      step += 30 * skip;
    }
  }
  m_dwNextStep = step;
  m_bIdle = false;
}

BOOL CVideoPlayoutCache::IsIdle() {
  m_csQueue.Enter();
  BOOL idle = m_bIdle;
  m_csQueue.Leave();
  return idle;
}

BOOL CVideoPlayoutCache::Start(void* owner, WriteCallback cb, BOOL bThread) {
  Stop();
  const DWORD maxDelay = GetPrivateProfileIntA("Quorlan", "MaxVideoCache", 1000, ProgramIniPath().c_str());
  // Insert and IsIdle may run on other threads meanwhile; they read the
  // idle flag and the timing state under the queue lock.
  m_csQueue.Enter();
  m_pOwner = owner;
  m_pfnWrite = cb;
  m_dwStarted = 0;
  std::memset(m_Offsets, 0, sizeof m_Offsets);
  m_nIndex = 0;
  m_nAverage = 0;
  m_dwAdaptTick = 0;
  m_nMinLen = 9999;
  m_nMaxLen = 0;
  m_nPrevMeasure = 0;
  m_dwPeriod = 30;
  m_dwMaxDelay = maxDelay;
  m_dwDelay = kStartDelay;
  m_dwSteps = 0;
  m_dwLastStep = timeGetTime();
  m_bIdle = false;
  m_csQueue.Leave();
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!m_hStop || !m_hWake) return FALSE;
  if (!bThread) return TRUE;
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, ThreadThunk, this, 0, &id);
  return m_hThread != nullptr;
}

void CVideoPlayoutCache::Stop() {
  if (m_hStop) SetEvent(m_hStop);
  if (m_hThread) {
    // The thread only waits on the stop event between steps: it always ends.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  for (HANDLE* h : {&m_hStop, &m_hWake})
    if (*h) {
      CloseHandle(*h);
      *h = nullptr;
    }
  SetIdle(false);
  auto freeAll = [](std::deque<Node*>& list) {
    for (Node* n : list) {
      delete[] n->pData;
      delete n;
    }
    list.clear();
  };
  m_csQueue.Enter();
  freeAll(m_Queue);
  m_csQueue.Leave();
  m_csFree.Enter();
  freeAll(m_Free);
  m_csFree.Leave();
}

void CVideoPlayoutCache::SetIdle(bool idle) {
  m_csQueue.Enter();
  m_bIdle = idle;
  m_csQueue.Leave();
}

CVideoPlayoutCache::Node* CVideoPlayoutCache::TakeNode(int nLen) {
  Node* n = nullptr;
  if (nLen <= kPooledBytes) {
    m_csFree.Enter();
    if (!m_Free.empty()) {
      n = m_Free.front();
      m_Free.pop_front();
    }
    m_csFree.Leave();
    if (!n) {
      n = new (std::nothrow) Node;
      if (!n) return nullptr;
      n->pData = new (std::nothrow) BYTE[kPooledBytes];
      n->bPooled = true;
    }
  } else {
    n = new (std::nothrow) Node;
    if (!n) return nullptr;
    n->pData = new (std::nothrow) BYTE[size_t(nLen)];
  }
  if (!n->pData) {
    delete n;
    return nullptr;
  }
  return n;
}

void CVideoPlayoutCache::ReturnNode(Node* n) {
  if (!n->bPooled) {
    delete[] n->pData;
    delete n;
    return;
  }
  m_csFree.Enter();
  m_Free.push_back(n);
  m_csFree.Leave();
}

BOOL CVideoPlayoutCache::Insert(DWORD dwTimeStamp, BYTE* pFrame, int nLen) {
  if (!pFrame || nLen <= 0) return FALSE;
  DWORD now = timeGetTime();
  Node* n = TakeNode(nLen);
  if (!n) return FALSE;
  m_csQueue.Enter();
  const bool wake = m_bIdle;
  if (wake) CatchUpIdleSteps(now);
  m_csQueue.Leave();
  std::memcpy(n->pData, pFrame, size_t(nLen));
  n->nLen = nLen;
  n->dwTimeStamp = dwTimeStamp;
  int offset = int(now - dwTimeStamp);
  // The delay and the adaptation state change here and in the cache
  // thread's step: both under the queue lock, so that neither thread's
  // change is lost (a restart's delay overwritten by a step's growth).
  m_csQueue.Enter();
  if (dwTimeStamp == 0 || m_dwStarted == 0) {
    std::memset(m_Offsets, 0, sizeof m_Offsets);
    m_nIndex = 0;
    m_dwStarted = dwTimeStamp + 1;
    m_dwDelay = kStartDelay;
    m_dwAdaptTick = now;
    m_nAverage = offset;
  }
  m_Offsets[m_nIndex++] = offset;
  int average = m_nAverage;
  if (m_nIndex == 5) {
    long long sum = 0;
    int count = 0;
    for (int v : m_Offsets)
      if (v) {
        sum += v;
        ++count;
      }
    if (count) {
      m_nAverage = int(sum / count);
      average = m_nAverage;
    } else {
      average = 0;
    }
    m_nIndex = 0;
  }
  n->dwPlayTime = dwTimeStamp + DWORD(average) + m_dwDelay;
  m_Queue.push_back(n);
  m_csQueue.Leave();
  if (wake) SetEvent(m_hWake);
  return TRUE;
}

void CVideoPlayoutCache::Account(DWORD now, int count) {
  if (count < m_nMinLen) m_nMinLen = count;
  if (count > m_nMaxLen) m_nMaxLen = count;
  DWORD adapt = m_dwAdaptTick;
  if (adapt && now - adapt > 10000) {
    int measure = m_nMinLen + count - 1;
    if (measure > 4 && m_nPrevMeasure > 4 && m_nMaxLen > 0 && double(measure) / m_nMaxLen > 0.618)
      m_dwDelay = std::max<DWORD>(kStartDelay, DWORD(m_dwDelay * 0.618));
    m_nPrevMeasure = measure;
    m_dwAdaptTick = now;
    m_nMinLen = 9999;
    m_nMaxLen = 0;
  }
}

void CVideoPlayoutCache::GrowIfDry(bool empty) {
  if (empty && m_dwStarted) m_dwDelay = std::min<DWORD>(m_dwDelay + 5, m_dwMaxDelay);
}

void CVideoPlayoutCache::OnTimer() {
  DWORD now = timeGetTime();
  m_dwLastStep = now;
  ++m_dwSteps;
  int period = 30;
  Node* play = nullptr;
  m_csQueue.Enter();
  Account(now, int(m_Queue.size()));
  if (!m_Queue.empty()) {
    Node* front = m_Queue.front();
    if (int(front->dwPlayTime - 3 - now) > 0) {
      period = int(front->dwPlayTime - now);
    } else {
      play = front;
      m_Queue.pop_front();
      period = m_Queue.empty() ? 30 : int(m_Queue.front()->dwPlayTime - now);
    }
  }
  m_csQueue.Leave();
  if (play) {
    if (m_pfnWrite) m_pfnWrite(m_pOwner, play->pData, play->nLen);
    ReturnNode(play);
  }
  m_dwPeriod = DWORD(period < 0 ? 0 : period > 30 ? 30 : period);
  // Dry is judged when the delay grows: a frame inserted meanwhile (perhaps
  // restarting the delay) means the queue did not run dry.
  m_csQueue.Enter();
  GrowIfDry(m_Queue.empty());
  m_csQueue.Leave();
}

int CVideoPlayoutCache::GetQueued() {
  m_csQueue.Enter();
  int n = int(m_Queue.size());
  m_csQueue.Leave();
  return n;
}

int CVideoPlayoutCache::GetPooled() {
  m_csFree.Enter();
  int n = int(m_Free.size());
  m_csFree.Leave();
  return n;
}
