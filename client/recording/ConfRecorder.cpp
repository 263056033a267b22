#include "ConfRecorder.h"

#include "DebugLog.h"

#include <cstring>

CConfRecorder::CConfRecorder(HWND hNotify) : m_hNotify(hNotify) {}

CConfRecorder::~CConfRecorder() { Close(); }

int CConfRecorder::Open(const char* szPath) {
  Close();
  HRECWRITER h = OrvRecWtr_Create(szPath);
  CCritScope lock(m_cs);
  m_hWriter = h;
  return h != nullptr;
}

void CConfRecorder::Close() {
  HRECWRITER h;
  {
    // Once the handle is cleared no record operation reaches the writer.
    CCritScope lock(m_cs);
    h = m_hWriter;
    m_hWriter = nullptr;
  }
  if (h) OrvRecWtr_Close(h);
}

int CConfRecorder::SetFileInfo(const REC_FILE_INFO* pInfo) {
  CCritScope lock(m_cs);
  if (!m_hWriter || !pInfo) return 0;
  return OrvRecWtr_SetFile(m_hWriter, pInfo);
}

int CConfRecorder::AddStreamType(const REC_STREAM_TYPE* pType) {
  CCritScope lock(m_cs);
  if (!m_hWriter || !pType) return 0;
  return OrvRecWtr_AStreTp(m_hWriter, pType);
}

void CConfRecorder::SetFileInfo(const void* pInfo, int nLength) {
  REC_FILE_INFO info = {};
  if (!pInfo || nLength != int(sizeof info)) return;
  memcpy(&info, pInfo, sizeof info);
  SetFileInfo(&info);
}

void CConfRecorder::AddStreamType(int nStreamID, const char* szDescription) {
  REC_STREAM_TYPE type = {};
  type.wID = WORD(nStreamID);
  if (szDescription) strncpy(type.szDesc, szDescription, sizeof type.szDesc - 1);
  AddStreamType(&type);
}

void CConfRecorder::OnAudioData(DWORD dwFlags, BYTE* pData, int nLen) {
  WriteRecord(REC_STREAM_AUDIO, dwFlags, pData, nLen);
}

void CConfRecorder::OnVideoData(BOOL bStartOfFrame, BYTE* pData, int nLen) {
  WriteRecord(REC_STREAM_VIDEO, DWORD(bStartOfFrame), pData, nLen);
}

void CConfRecorder::OnScreenData(DWORD dwFlags, const BYTE* pData, int nLen) {
  WriteRecord(REC_STREAM_SCREEN, dwFlags, pData, nLen);
}

void CConfRecorder::WriteCommand(DWORD dwFlags, const void* pData, WORD wLength) {
  WriteRecord(REC_STREAM_COMMAND, dwFlags, static_cast<const BYTE*>(pData), wLength);
}

void CConfRecorder::OnStreamData(int nKind, const BYTE* pData, int nLen) {
  WriteRecord(REC_STREAM_MEDIA, DWORD(nKind), pData, nLen);
}

void CConfRecorder::WriteRecord(WORD wStream, DWORD dwFlags, const BYTE* pData, int nLen) {
  CCritScope lock(m_cs);
  if (!m_hWriter) return;
  // The writer takes a 16-bit length: a longer record would be stored
  // cut to its low bits, so it is refused here whole.
  if (nLen < 0 || DWORD(nLen) > REC_MAX_PAYLOAD) {
    WriteLog("CConfRecorder::WriteRecord stream %d record of %d bytes refused\n", int(wStream), nLen);
    return;
  }
  AddBytes(DWORD(nLen));
  OrvRecWtr_Write(m_hWriter, wStream, dwFlags, pData, WORD(nLen));
}

void CConfRecorder::AddBytes(DWORD dwLength) {
  m_dwByteTotal += dwLength;
  if (m_dwByteTotal > kSizeLimit && !m_bLimitPosted && m_hNotify && ::IsWindow(m_hNotify)) {
    ::PostMessage(m_hNotify, WM_RECORD_SIZE_LIMIT, 0, 0);
    m_bLimitPosted = TRUE;
  }
}

DWORD CConfRecorder::GetByteTotal() {
  CCritScope lock(m_cs);
  return m_dwByteTotal;
}

BOOL CConfRecorder::IsLimitPosted() {
  CCritScope lock(m_cs);
  return m_bLimitPosted;
}

void CConfRecorder::SetByteTotalForTest(DWORD dwTotal) {
  CCritScope lock(m_cs);
  m_dwByteTotal = dwTotal;
}
