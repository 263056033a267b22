// CAudioProcesser: the send half of the audio engine.
//
// Contract: Process() takes one 20 ms capture frame (320 samples of 16 kHz
// mono, 640 bytes) per call, on the capture thread. It may suppress the
// frame as silence, encodes it with the selected codec and, with FEC on,
// gathers m coded frames into one FEC symbol; every k symbols form a block
// that the packet FEC encoder protects with n - k parity packets, spread
// over the following payloads. The result is at most one payload per call,
// written into the output record: out->dwLength is the capacity (1896) on
// entry and the payload length on return (0 = nothing to send).
//
// Payload layout: FEC multiple 0 is one coded frame; FEC multiple m is one
// data packet followed by 0..r parity packets, each a 4-byte
// FEC_PACKET_HEAD and m coded frames (or parity bytes).
//
// Adaptive FEC: loss reports from receivers (OnLossReport) are gathered in
// a histogram; every 5 s ChooseFecType raises or lowers the FEC type.
// Every public call takes the processor lock.
//
//   CAudioProcesser proc;
//   proc.SetCodec(7);
//   proc.SetFecType(2);
//   AUDIO_FRAME in = {1, 0, 1, 0, seq, now, 640, pcm};
//   AUDIO_FRAME out = {}; out.dwLength = 1896; out.pData = area + 64;
//   if (proc.Process(&in, &out) && out.dwLength) send(out);
#pragma once

#include <windef.h>
#include <winbase.h>

#include <memory>

#include "AudioFormat.h"
#include "AudioFrame.h"
#include "critsec.h"

class CAudioCodec;
class CVoiceDetector;
class CResampler;
class CFecPacket;
class CFecPacketEncoder;
struct AUDIO_LOSS_STATS;

#pragma pack(push, 1)
struct FEC_TYPE_INFO {
    BYTE bType;
    BYTE bCode;     // carried in the table only
    BYTE bMultiple; // coded frames per FEC symbol
    BYTE bData;     // data packets per block (k)
    BYTE bTotal;    // packets per block (n)
    char szName[20];
};
#pragma pack(pop)
static_assert(sizeof(FEC_TYPE_INFO) == 25, "FEC_TYPE_INFO is 25 bytes");

constexpr int FEC_TYPE_COUNT = 7;
extern const FEC_TYPE_INFO g_FecTypeInfo[FEC_TYPE_COUNT];

class CAudioProcesser {
public:
    static constexpr int kOutCapacity = 1896;
    static constexpr int kMaxSymbol = 512;   // largest FEC symbol the sender makes
    static constexpr int kInputRate = kAudioSampleRate;

    CAudioProcesser();
    ~CAudioProcesser();
    CAudioProcesser(const CAudioProcesser&) = delete;
    CAudioProcesser& operator=(const CAudioProcesser&) = delete;

    BOOL Process(AUDIO_FRAME* in, AUDIO_FRAME* out);
    BOOL SetCodec(BYTE codecId);
    BOOL SetFecType(int type);
    BOOL SetupFec(int data, int total, int multiple);
    void SetCodecRate(int rate);
    // report: the 32-byte AUDIO_LOSS_STATS of a receiver; only the loss
    // percentage (byte 24) counts. Always 1.
    int OnLossReport(const AUDIO_LOSS_STATS* report);
    void ChooseFecType();

    // Engine parameters 103 (silence suppression), 106 (adaptive FEC),
    // 104 and 107 read back.
    void SetSilenceSuppression(BOOL on);
    BOOL GetSilenceSuppression();
    void SetAdaptiveFec(BOOL on);
    BOOL GetAdaptiveFec();
    int GetFecType();
    BYTE GetCodecId();

private:
    BOOL SetupFecLocked(int k, int n, int m);
    BOOL SetFecTypeLocked(int type);
    void SetCodecRateLocked(int rate);
    void DeleteFec();
    void FinishPayload(AUDIO_FRAME* in, AUDIO_FRAME* out, DWORD length, DWORD multiple);

    // silence suppression
    BOOL m_bSilenceSuppression = FALSE;
    std::unique_ptr<CVoiceDetector> m_pVoiceDetector;
    BOOL m_bSilent = FALSE;
    int m_nSilentCount = 0;

    // rate conversion in front of a codec that does not run at 16 kHz
    int m_nInputRate = kInputRate;
    int m_nCodecRate = 0;
    std::unique_ptr<CResampler> m_pResampler;
    BYTE m_ResampleBuf[4096] = {};
    int m_nResamplePending = 0;

    CAudioCodec* m_pAudioCodec = nullptr;
    BYTE m_bCodecId = 15;

    DWORD m_dwPayloadCounter = 1;

    int m_nFecType = 0;
    std::unique_ptr<CFecPacketEncoder> m_pFecEncoder;
    std::unique_ptr<CFecPacket> m_pFecInput;
    std::unique_ptr<BYTE[]> m_pGroupBuf;
    int m_nK = 0;
    int m_nN = 0;
    int m_nM = 0;
    int m_nCollected = 0;
    int m_nGroupSize = 0;
    int m_nCodedFrameSize = 0;

    BOOL m_bAdaptiveFec = FALSE;
    WORD m_LossHistogram[50] = {};
    int m_nReportCount = 0;
    DWORD m_dwLastDecision = 0;

    int m_nRaiseCount = 0;
    int m_nLowCount = 0;
    int m_nAvgLoss = 0;

    CCritSection m_cs;
};
