// CXEPlayBack: plays a recorded stream (headers and pieces as the data
// sink gave them) through a stream player, without a network. A header of
// a new media id is opened on the playback thread, so the caller is never
// held up by opening the player.
//
// The player is never used by two threads at once, and pieces reach it in
// the order the caller gave them, after the header before them: a piece
// waits while an open asked for before it has not been done (the opening
// holds the player lock).
#pragma once

#include "critsec.h"
#include "threadbase.h"
#include "windows.h"

class CLog;
class CXEAVCptWith;

// Its playback worker runs on the thread base (StartThread, WaitThread).
class CXEPlayBack : private CThreadBase {
 public:
  static constexpr int kHeaderSize = 4096;
  static constexpr int kMinRecord = 10;

  explicit CXEPlayBack(CLog* pLog);
  ~CXEPlayBack();
  CXEPlayBack(const CXEPlayBack&) = delete;
  CXEPlayBack& operator=(const CXEPlayBack&) = delete;

  BOOL StartPlayBack(HWND hWnd, int nAudioDevice);
  BOOL StopPlayBack();
  BOOL HanldePlayData(int nKind, const BYTE* pData, int nLen);
  BOOL AdjustPlayArea();

  CXEAVCptWith* Player() const { return m_pPlayer; }

 private:
  DWORD ThreadProc() override;

  CLog* m_pLog;
  BYTE m_bMediaId = 255;
  CXEAVCptWith* m_pPlayer = nullptr;
  BYTE m_header[kHeaderSize] GUARDED_BY(m_csHeader);
  int m_nHeaderLen GUARDED_BY(m_csHeader) = 0;
  HANDLE m_hStop;
  HANDLE m_hHeader;
  HANDLE m_hOpened;          // set while no open asked for is still to be done
  unsigned m_uAsked GUARDED_BY(m_csHeader) = 0;  // opens asked for
  CCritSection m_csHeader;
  CCritSection m_csPlayer;  // each call into the player
};
