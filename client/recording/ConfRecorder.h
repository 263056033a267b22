// The conference recorder: one record file while a conference is recorded.
// Three faces reach the same object: the media engine's record sink (local
// audio, sent and received video), the screen recorder's sink and the
// streaming library's data sink; the main window adds the layout state as
// command records. Each record goes to the record writer as one record of
// its stream; one critical section serialises them, so the calls may come
// from any thread.
//
//   CConfRecorder* r = new CConfRecorder(hMainWnd);
//   r->Open(path); r->SetFileInfo(&info); r->AddStreamType(&type) ...
//   control->SetRecorder(TRUE, r->GetRecordSink()); ...   // sources attach
//   control->SetRecorder(FALSE, NULL); ...                 // all detach
//   r->Close(); delete r;
#pragma once

#include "ScreenDataSink.h"
#include "SharingPanels.h"
#include "avengine.h"
#include "critsec.h"
#include "XEStreamSinks.h"
#include "../../tape/RecFormat.h"
#include "write/tapewrite.h"

// The main window's answer to a file grown past the limit: a new file.
#ifndef WM_RECORD_SIZE_LIMIT
#define WM_RECORD_SIZE_LIMIT (WM_USER + 1005)
#endif

class CConfRecorder : public IMediaRecordSink, public IConfRecorder {
 public:
  // Bytes after which the main window is told once to begin a new file.
  static constexpr DWORD kSizeLimit = 0x5FA00000;

  // hNotify: the main window, told of the size limit (may be NULL).
  explicit CConfRecorder(HWND hNotify = nullptr);
  ~CConfRecorder() override;

  // Stream 2: a local audio packet; stream 3: a sent or received video packet.
  void OnAudioData(DWORD dwFlags, BYTE* pData, int nLen) override;
  void OnVideoData(BOOL bStartOfFrame, BYTE* pData, int nLen) override;

  // Closes a file still open, then creates the new one; 0 when it cannot be created.
  int Open(const char* szPath) override;
  void Close() override;
  int SetFileInfo(const REC_FILE_INFO* pInfo);
  int AddStreamType(const REC_STREAM_TYPE* pType);
  // Stream 6: the main window's layout state.
  void WriteCommand(DWORD dwFlags, const void* pData, WORD wLength) override;
  // Stream 5 (screen recorder) and stream 7 (shared media stream).
  void OnScreenData(DWORD dwFlags, const BYTE* pData, int nLen);
  void OnStreamData(int nKind, const BYTE* pData, int nLen);

  // The main window's view.
  void SetFileInfo(const void* pInfo, int nLength) override;
  void AddStreamType(int nStreamID, const char* szDescription) override;
  IMediaRecordSink* GetRecordSink() override { return this; }
  IXEStreamDataSink* GetStreamDataSink() override { return &m_streamFace; }
  IScreenDataSink* GetScreenDataSink() override { return &m_screenFace; }

  // What tests read and set.
  DWORD GetByteTotal();
  BOOL IsLimitPosted();
  void SetByteTotalForTest(DWORD dwTotal);

 private:
  class CScreenFace : public IScreenDataSink {
   public:
    explicit CScreenFace(CConfRecorder* p) : m_p(p) {}
    void OnScreenData(DWORD dwFlags, const BYTE* pData, int nLen) override { m_p->OnScreenData(dwFlags, pData, nLen); }

   private:
    CConfRecorder* m_p;
  };
  class CStreamFace : public IXEStreamDataSink {
   public:
    explicit CStreamFace(CConfRecorder* p) : m_p(p) {}
    void OnData(int nKind, const BYTE* pData, int nLen) override { m_p->OnStreamData(nKind, pData, nLen); }

   private:
    CConfRecorder* m_p;
  };

  // One record of a stream: taken, counted and handed to the writer under the lock.
  void WriteRecord(WORD wStream, DWORD dwFlags, const BYTE* pData, int nLen);
  void AddBytes(DWORD dwLength) REQUIRES(m_cs);

  CScreenFace m_screenFace{this};
  CStreamFace m_streamFace{this};
  CCritSection m_cs;
  HRECWRITER m_hWriter GUARDED_BY(m_cs) = nullptr;
  DWORD m_dwByteTotal GUARDED_BY(m_cs) = 0;
  BOOL m_bLimitPosted GUARDED_BY(m_cs) = FALSE;
  HWND m_hNotify;
};
