#include "XEPlayBack.h"

#include <cstring>
#include <new>

#include "Log.h"
#include "XEAVCptWith.h"
#include "objbase.h"

#define PBLOG(...)                                    \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

CXEPlayBack::CXEPlayBack(CLog* pLog) : m_pLog(pLog) {
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hHeader = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hOpened = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

CXEPlayBack::~CXEPlayBack() {
  StopPlayBack();
  CloseHandle(m_hStop);
  CloseHandle(m_hHeader);
  CloseHandle(m_hOpened);
}

BOOL CXEPlayBack::StartPlayBack(HWND hWnd, int nAudioDevice) {
  if (m_pPlayer || !(m_pPlayer = new (std::nothrow) CXEAVCptWith(m_pLog))) {
    PBLOG("CXEPlayBack::StartPlayBack(HWND=%d, nAudioDevice=%d) \n", int(reinterpret_cast<intptr_t>(hWnd)),
          nAudioDevice);
    return FALSE;
  }
  m_pPlayer->SetPlayWindow(hWnd, nAudioDevice);
  ResetEvent(m_hStop);
  ResetEvent(m_hHeader);
  SetEvent(m_hOpened);
  return StartThread();
}

BOOL CXEPlayBack::StopPlayBack() {
  if (!m_pPlayer) return FALSE;
  SetEvent(m_hStop);
  WaitThread();
  m_pPlayer->Close();
  delete m_pPlayer;
  m_pPlayer = nullptr;
  m_bMediaId = 255;
  PBLOG("CXEPlayBack::StopPlayBack()\n");
  return TRUE;
}

BOOL CXEPlayBack::HanldePlayData(int nKind, const BYTE* pData, int nLen) {
  if (!m_pPlayer || !pData || nLen < kMinRecord) return FALSE;
  if (nKind == 1) {
    const BYTE id = BYTE(pData[0] >> 2);
    if (id != m_bMediaId && nLen <= kHeaderSize) {
      m_bMediaId = id;
      {
        CCritScope lock(m_csHeader);
        memcpy(m_header, pData, size_t(nLen));
        m_nHeaderLen = nLen;
        ++m_uAsked;
        ResetEvent(m_hOpened);
      }
      SetEvent(m_hHeader);
    }
  } else if (nKind == 0) {
    // A piece after a new header is for the player that header opens.
    HANDLE hs[2] = {m_hOpened, m_hStop};
    WaitForMultipleObjects(2, hs, FALSE, INFINITE);
    CCritScope lock(m_csPlayer);
    m_pPlayer->OnPacket(pData, nLen);
  } else {
    PBLOG("CXEPlayBack::HanldePlayData Unkonw Data len=%d \n", nLen);
  }
  return TRUE;
}

BOOL CXEPlayBack::AdjustPlayArea() {
  if (!m_pPlayer) return FALSE;
  PBLOG("CXEPlayBack::AdjustPlayArea()\n");
  return m_pPlayer->AdjustPlayArea();
}

DWORD CXEPlayBack::ThreadProc() {
  CoInitialize(nullptr);
  HANDLE hs[2] = {m_hStop, m_hHeader};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(2, hs, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1) break;
    ResetEvent(m_hHeader);
    BYTE header[kHeaderSize];
    int n;
    unsigned asked;
    {
      CCritScope lock(m_csHeader);
      n = m_nHeaderLen;
      asked = m_uAsked;
      memcpy(header, m_header, size_t(n));
    }
    HRESULT hr;
    {
      CCritScope lock(m_csPlayer);
      hr = m_pPlayer->Open(header, n);
    }
    {
      // Unless another header came meanwhile (its open is next), the pieces go on.
      CCritScope lock(m_csHeader);
      if (m_uAsked == asked) SetEvent(m_hOpened);
    }
    if (FAILED(hr)) PBLOG("CXEPlayBack::ThreadProc() Open failed \n");
  }
  PBLOG("CXEPlayBack::ThreadProc() wait for evstop\n");
  CoUninitialize();
  return 0;
}
