// AudioSource: the jitter buffer and decoder of one remote audio source.
//
// Contract: InsertPacket() takes the payloads of one stream (AUDIO_FRAME
// records made from received audio packets) on the network thread, in any
// order; Read() is called by the playback thread for every output frame
// and always fills the whole request (silence while the source is not
// playing). GetReport() fills the loss statistics sent back to the sender.
//
// The stream's codec and FEC multiple come from its payloads: the first
// payload of a stream (or one with another codec or multiple) sets up the
// decoders and flushes what was buffered; a plain one is itself not
// played, a FEC one goes to the FEC decoder like every later one. Plain
// payloads are kept in the packet pool in sequence order and play once the
// depth target (5 % of 60 buffers at first, adapted to the reordering seen)
// is buffered. FEC payloads go through the packet FEC decoder; they play
// once five reads' worth of audio is decoded. A source that runs dry logs
// "Play Stop" and plays silence until it has refilled. A surplus that
// stands for six checks in a row (more than 30 s) is shed: plain frames
// above 10, FEC groups above the number the start-up took.
//
// Every received payload is checked against the codec's frame size and,
// with FEC, against the stream's packet size and FEC head before use; a
// stream whose FEC symbol exceeds what a sender makes (512 bytes) is
// refused.
//
// Each call takes the source lock; the pool has its own locks (taken after
// the source lock).
#pragma once

#include <windef.h>
#include <winbase.h>

#include <memory>

#include "AudioFormat.h"
#include "AudioFrame.h"
#include "AudioPacketQueue.h"
#include "critsec.h"
#include "LevelMeter.h"

class CAudioCodec;
class CResampler;
class CFecPacket;
class CFecPacketDecoder;
struct AUDIO_LOSS_STATS;

// PCM output format of the mixer and its sources (wave format fields).
struct AUDIO_OUTPUT_FORMAT {
    WORD wFormatTag;       // 1 = PCM
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
};

class AudioSource : public CAudioPacketQueue {
public:
    static constexpr int kPoolSize = 60;
    static constexpr int kFecPacketCapacity = 2048;
    static constexpr int kMaxFecSymbol = 512;
    static constexpr int kDecodeCapacity = 1960;
    static constexpr int kVolumeUnity = 80;

    explicit AudioSource(const AUDIO_OUTPUT_FORMAT& format);
    ~AudioSource() override;

    // 1 when taken; 0 when refused or a repeat; -1 for a FEC payload
    // shorter than one packet.
    int InsertPacket(const AUDIO_FRAME* frame);
    // Fills len bytes of 16-bit PCM; returns len.
    UINT Read(short* pcm, UINT len);
    // Writes last sequence and buffered count; loss and largest gap only
    // when something was received in the last ten periods (then TRUE).
    BOOL GetReport(AUDIO_LOSS_STATS* report);
    void SetVolume(int volume);
    int GetVolume();
    // The first call switches the meter on and returns 0.
    int GetLevel();
    void SetFormat(const AUDIO_OUTPUT_FORMAT& format);
    void Stop();

    // Read-only views for tests and diagnostics.
    BOOL IsPlaying();
    int GetDepthTarget();
    DWORD GetPlaySequence();

private:
    struct Slot {
        BYTE minBuffered;
        BYTE lost;
        BYTE received;
        BYTE maxGap;
        BYTE fecLost;
        BYTE fecDecoded;
        BYTE fecMaxGap;
    };

    BOOL SetCodec(const AUDIO_FRAME* frame);
    void ResetCodec();
    void MakeResampler();
    BOOL CheckPayload(const AUDIO_FRAME* frame);
    int CheckSequence(DWORD seq);
    int Insert(DWORD seq, const BYTE* data, UINT length);
    int InsertFecPackets(DWORD seq, const BYTE* data, UINT length);
    BOOL CheckFecCode();
    int DecodeFrames(BYTE* in, int len, BYTE* out, int cap);
    int DecodeOne(BYTE* out, int cap);
    int ReadFecFrames(BYTE* out, int cap);
    int GroupOutputBytes() const;
    void CompactDecoded();
    Slot& CurrentSlot() { return m_Slots[m_nSlot]; }

    CCritSection m_cs;
    CAudioCodec* m_pDecoder = nullptr;

    BYTE m_Decoded[10240] = {};
    int m_nDecodedPos = 0;   // first byte not yet played
    int m_nDecoded = 0;      // end of the decoded bytes

    int m_nCodecRate = kAudioSampleRate;
    AUDIO_OUTPUT_FORMAT m_Format;
    std::unique_ptr<CResampler> m_pResampler;
    short m_ResampleIn[2048] = {};

    BOOL m_bPlaying = FALSE;
    DWORD m_dwPlaySeq = 0;
    DWORD m_dwLastSeq = 0;

    DWORD m_dwDepthTime = 0;
    int m_nVolume = kVolumeUnity;
    BOOL m_bMeterOn = FALSE;
    CLevelMeter m_Meter;

    Slot m_Slots[10] = {};
    int m_nSlot = 0;
    DWORD m_dwSlotTime = 0;

    int m_nDepthTarget = 5;
    long long m_nMaxJump = 0;

    DWORD m_dwCheckTime = 0;
    int m_nSurplus = 0;

    DWORD m_dwCodecId = 255;
    int m_nMultiple = 0;

    std::unique_ptr<CFecPacketDecoder> m_pFecDecoder;
    std::unique_ptr<CFecPacket> m_pFecIn;
    std::unique_ptr<CFecPacket> m_pFecOut;
    int m_nFecPacketSize = 0;
    int m_nFecGroupTime = 0;
    int m_nFecK = 0;
    int m_nFecN = 0;
    int m_nReadyGroups = 0;
    DWORD m_dwLastFecSeq = 0;
    int m_nPrefillGroups = 0;  // groups decoded towards the start-up depth so far
    int m_nStartGroups = 0;    // groups the last start-up took: the depth kept
};
