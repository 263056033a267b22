// CSendManager: the upload task. Files are taken from the task's index
// queue; for each one the control thread sends the request and reads every
// server message, the data thread sends the file's bytes once the server
// accepted it. With cmpFlag (and not raw) each file is first turned into a
// JPEG picture, which is uploaded instead and deleted once the server has it.
#pragma once

#include <vector>

#include "FtpMgrBase.h"

class CSendManager : public CFtpMgrBase {
public:
    CSendManager();
    ~CSendManager() override;

    int SendFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                 const char* szServerIp, WORD port, int filecount, int cmpFlag);
    int SendFileEx(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                   const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode);

    DWORD ThreadProcEx() override;
    DWORD ThreadProc2() override;

    // 1 when a request was sent, 9999 when no file is left.
    int SendCurRequestFile();
    // 0 go on, -1 send the current request again, -2 ignored, 9999 no file
    // left, else the result of SendCurRequestFile.
    int InternalDealRecData(const BYTE* pMsg, int nLen);
    int InternalSendReq(int nIndex);

private:
    int TakeNextFile();
    BOOL ConvertCurrent(FTP_FILE_ENTRY& e);
    DWORD InternalOpenFile(const char* szPath);
    const BYTE* InternalReadView(DWORD dwLen, DWORD* pGot);
    int InternalSeekFile();
    int InternalSendFileData(int nIndex);

    // The server position when the current file was accepted: where its
    // data starts.
    DWORD m_dwSendFrom;
    // Read-ahead of the file being sent (data thread only).
    static constexpr size_t kReadChunk = 256 * 1024;
    std::vector<BYTE> m_ReadBuf;
    size_t m_nReadPos = 0, m_nReadEnd = 0;
};

// The picture-to-JPEG conversion done before an upload: non-zero when the
// JPEG file was written, 0 when the source is no picture we read.
int GraphConvertToJpeg(const char* szSource, const char* szTarget);
