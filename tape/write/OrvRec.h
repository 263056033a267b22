// The record file writer proper: header, stream table, data records and the
// chained per-second seek index (see RecFormat.h). After the set-up calls,
// only the writer thread of OrvRecWtr touches it; a lock still guards the
// file so that a late SetFile from the caller's thread cannot interleave.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "../RecFormat.h"
#include "../XFile.h"
#include "critsec.h"

namespace tapewrite {

class OrvRec : public XFile {
 public:
  static constexpr DWORD kUnset = 0xFFFFFFFFu;

  OrvRec();
  ~OrvRec() override;

  BOOL Open(const char* path);
  BOOL SetFile(const REC_FILE_INFO* info);
  BOOL AStreTp(const REC_STREAM_TYPE* type);
  BOOL WrtDt(WORD id, DWORD flags, const BYTE* data, DWORD len);
  // A record laid out whole in rec: a REC_DATA_HEADER with wID and dwFlags
  // set, then len payload bytes. Fills in the rest of the head, stores the
  // record, then runs the index tick, all under one lock; with flush the
  // gathered records go to the file before it returns.
  BOOL WrtRecAndTick(BYTE* rec, DWORD len, DWORD clockStart, DWORD* lastSecond, BOOL flush);
  // Writes out the records gathered so far.
  BOOL FlushRecords();
  // The per-second index tick. clockStart: tick of the first record taken
  // (kUnset before); lastSecond: the writer thread's last counted second.
  void WrtSekPs(DWORD clockStart, DWORD* lastSecond);
  void Close();

  BOOL DataBegun() const { return m_bDataBegun.load(); }
  // Files stay below 2^31 bytes; tests lower the limit to reach it quickly.
  void SetSizeLimit(DWORD limit) { m_dwSizeLimit = limit; }
  BOOL LimitReached() const {
    CCritScope lock(m_cs);
    return m_bLimitReached;
  }
  DWORD DataPos() const {
    CCritScope lock(m_cs);
    return m_dwDataPos;
  }
  DWORD EntryCount() const {
    CCritScope lock(m_cs);
    return m_dwEntryNo;
  }

 private:
  BOOL HandleFirstIndexBlock() REQUIRES(m_cs);
  // The rest run with the lock held.
  // WrtDt's work; rec is null when head and data are apart.
  BOOL StoreRecord(WORD id, DWORD flags, const BYTE* data, DWORD len, BYTE* rec) REQUIRES(m_cs);
  void TickLocked(DWORD clockStart, DWORD* lastSecond) REQUIRES(m_cs);
  BOOL AppendRecord(const void* a, DWORD na, const void* b, DWORD nb) REQUIRES(m_cs);
  BOOL FlushLocked() REQUIRES(m_cs);
  void HandleSeekPos(BOOL closing) REQUIRES(m_cs);
  void HandleWrtSekPsToFile(DWORD now, BOOL closing) REQUIRES(m_cs);
  BOOL WriteAt(DWORD pos, const void* data, DWORD len) REQUIRES(m_cs);
  BOOL WriteAll(const void* data, DWORD len);
  void StopAtLimit(const char* what) REQUIRES(m_cs);
  DWORD StreamCount() const REQUIRES(m_cs) { return (DWORD)m_streams.size(); }

  mutable CCritSection m_cs;
  DWORD m_dwDataPos GUARDED_BY(m_cs) = 0;
  std::atomic<BOOL> m_bDataBegun{FALSE};
  DWORD m_dwFirstTick GUARDED_BY(m_cs) = kUnset;
  DWORD m_dwLastTick GUARDED_BY(m_cs) = kUnset;
  DWORD m_dwPrevEntryTick GUARDED_BY(m_cs) = kUnset;
  DWORD m_dwEntryTick GUARDED_BY(m_cs) = 0;
  BOOL m_bSecondZeroDone GUARDED_BY(m_cs) = FALSE;
  REC_FILE_HEADER m_header GUARDED_BY(m_cs);
  DWORD m_dwEntryNo GUARDED_BY(m_cs) = 0;
  DWORD m_dwBlockPos GUARDED_BY(m_cs) = 0;
  WORD m_wFlushedLen GUARDED_BY(m_cs) = 0;
  WORD m_wUsedLen GUARDED_BY(m_cs) = 0;
  REC_INDEX_BLOCK m_block GUARDED_BY(m_cs);
  std::map<WORD, DWORD> m_streams GUARDED_BY(m_cs);  // id -> position of the stream's first start record
  DWORD m_dwSizeLimit = REC_MAX_FILE_SIZE;
  // Data records are appended through this buffer, which starts at file
  // position m_dwOutStart. Every write elsewhere, every index entry, an idle
  // tick and the close write it out first, so index entries only ever point
  // at bytes in the file.
  static constexpr DWORD kOutBuffer = 65536;
  std::vector<BYTE> m_out GUARDED_BY(m_cs);
  DWORD m_dwOutStart GUARDED_BY(m_cs) = 0;
  BOOL m_bLimitReached GUARDED_BY(m_cs) = FALSE;
};

}  // namespace tapewrite
