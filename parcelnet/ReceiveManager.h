// CReceiveManager: the download task. Sequential mode fetches the list in
// order; on-request mode fetches only what the caller names, the most
// recently named first. The control thread sends one request at a time and
// reads its answer; the data thread writes the arriving data into the
// receive file. With cmpFlag the data is a gzip stream: it goes into a
// receive file beside the target and is decoded into the target when
// complete.
#pragma once

#include <vector>

#include "FtpMgrBase.h"

class CReceiveManager : public CFtpMgrBase {
public:
    CReceiveManager();
    ~CReceiveManager() override;

    int RecFile(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                const char* szServerIp, WORD port, int filecount, int cmpFlag, WORD wPeerId);
    int RecFileEx(DWORD ConfiD, const char* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                  const char* szServerIp, WORD port, int filecount, int cmpFlag, int nMode);

    DWORD ThreadProcEx() override;
    DWORD ThreadProc2() override;

    // 1 data will arrive, 2 the file is already complete (file-done set),
    // 0 the file is skipped now, -1 reconnect, -2 bad answer (reconnect).
    int RequestFile(int nIndex);
    int WaitRequestResult(int nIndex);
    // 0 completed and the end message sent, -1 completed but the end message
    // failed, 1 end message sent but decoding failed, -2 both failed.
    int FinishFile(int nIndex);

private:
    int ThreadProc(DWORD dwEvent);
    int ThreadProcOnRequest(DWORD dwEvent);
    int InternalCreateFile(int nIndex, const char* szName);
    int InternalRecFileData(int nIndex);
    bool FlushWrites(int nIndex);
    int InternalSendEofMsg(int nIndex);
    int InternalSendRecRequest(int nIndex);
    // Closes and deletes the receive file of a request; the file starts over.
    void DiscardReceiveFile(int nIndex);
    void OnStopped() override;

    HANDLE m_evFileDone;
    HANDLE m_evReconnect;
    HANDLE m_evIdle;
    char m_szRecvName[FTP_MAX_PATH];
    WORD m_wPeerId;
    static constexpr size_t kWriteChunk = 256 * 1024;
    std::vector<BYTE> m_WriteBuf;  // received data not yet in the file (data thread only)
};
