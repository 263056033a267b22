// CAudioStream: the audio side of a media control. Owns the audio engine,
// turns its encoded frames into audio stream packets (kind 4) for the
// sender, hands received audio packets to the engine's sources, builds and
// reads loss reports (kind 5) and passes the mixed playback audio, coded,
// to the record sink while a recording runs.
//
// The capture callback runs on the capture device's thread, the record
// callback on the playback device's thread; PlayPacket and OnLossReport on
// the stream thread. Only the source table is locked.
//
//   CAudioStream s;
//   s.Init();  s.Bind(myId, sender);
//   s.StartCapture(0);  s.StartPlay(0);  s.EnableSend(TRUE);
//   s.AddRemoteAudio(peerId, nullptr);
//   s.PlayPacket(pkt, len);            // each received kind-4 packet
#pragma once

#include <windows.h>

#include <atomic>
#include <map>

#include "AudioParams.h"
#include "critsec.h"
#include "MediaInterfaces.h"  // and IAudioStream
#include "StreamPacket.h"

class CAudioEngine;
struct AUDIO_FRAME;

// One entry of GetRemoteList; the caller frees the array with delete[].
struct AUDIO_REMOTE_ITEM {
    WORD wMediaID;
    void* pParam;
};

class CAudioStream : public IAudioStream {
public:
    CAudioStream();
    ~CAudioStream() override;
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    int StartCapture(int nDevice) override;
    void StopCapture() override;
    int StartPlay(int nDevice) override;
    void StopPlay() override;
    int GetParam(int id, int* pValue) override;
    int SetParam(int id, int* pValue) override;
    int GetRemoteVolume(WORD wMediaID) override;
    BOOL SetRemoteVolume(WORD wMediaID, int volume) override;
    int GetRemoteLevel(WORD wMediaID) override;
    void SetPlayDataCallback(void* user, int (*cb)(void* user, const BYTE* data, int len)) override;

    virtual BOOL AddRemoteAudio(WORD wMediaID, void* param);
    virtual BOOL RemoveRemoteAudio(WORD wMediaID);
    virtual BOOL HasRemoteAudio(WORD wMediaID);
    virtual void EnableSend(BOOL bSend);

    BOOL Init();
    void Uninit();
    void Bind(WORD wMediaID, IMediaSender* sender);
    int GetRemoteList(AUDIO_REMOTE_ITEM** out);
    void PlayPacket(BYTE* pkt, UINT len);
    void OnLossReport(BYTE* pkt, UINT len);
    void SendLossReports();
    void SetRecorder(BOOL bRecord, IMediaRecordSink* sink);
    void SetRecordLocalAudio(BOOL bRecord);

    CAudioEngine* Engine() { return m_pEngine; }

    static int AudioCaptureCallback(void* user, AUDIO_FRAME* frame);
    static int AudioRecordCallback(void* user, BYTE* data, int len);

    static constexpr int kRecordPayload = 2042;

private:
    void SendFrame(AUDIO_FRAME* frame);
    void RecordFrame(BYTE* data, int len);

    CAudioEngine* m_pEngine = nullptr;
    IMediaSender* m_pSender = nullptr;
    CCritSection m_cs;
    WORD m_wMediaID = 0;
    std::atomic<BOOL> m_bSend{FALSE};
    std::map<WORD, void*> m_Sources GUARDED_BY(m_cs);
    BYTE m_LossReport[ST_LOSS_REPORT_SIZE] = {};
    std::atomic<BOOL> m_bRecord{FALSE};
    BYTE m_bRecordCodec = 7;
    IMediaRecordSink* m_pRecordSink = nullptr;
    // Held around each call of the record sink: a detach waits for the call
    // under way, so the recorder may be freed once it returns.
    CCritSection m_csRecordSink;
    BYTE m_RecordPacket[ST_MEDIA_HEAD_SIZE + kRecordPayload] = {};
    DWORD m_dwRecordCounter = 0;
};
