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
// is buffered. FEC payloads go through the packet FEC decoder, and the
// depth they play at follows the loss of the stream:
// - while nothing has been lost, shallow: about 60 ms and two groups at
//   least (the groups from the one fetched to the newest arrived), as soon
//   as a plain stream plays;
// - when a group comes after its time to play (jitter, a short hold-up of
//   the network), deeper by about as much as it came late, up to the depth
//   below, for as long as groups that late came in the last 2-3 s; a group
//   that comes after the source has stopped (a stall longer than a
//   concealment covers) deepens nothing;
// - when losses recur (a second within 10 s of the one before; groups lost
//   one after another count as one), the depth
//   one block needs: a data packet lost anywhere in a block is restored
//   from the block's parity, which comes with the first packet of the next
//   block, so the group fetched and a block behind it must have arrived at
//   every fetch for that loss to leave no gap. A loss alone is concealed
//   and grows nothing. A loss is a payload that never comes: its group was
//   restored from the parity, or a data packet of a later block came
//   first; a group concealed whose payload comes later was late, not lost.
//   The source grows without a cut: it holds its play at the next quiet
//   group until the depth has arrived, and while no quiet group comes it
//   stretches its sound (5-10 ms played twice where the waveform repeats,
//   at most every 100 ms);
// - a depth losses grew holds until 20 s after the last loss (FEC must be
//   ready for the next one), a depth lateness grew only while that
//   lateness is still seen, and not past a pause of the stream (speech
//   after a pause starts at the depth losses hold, as a plain stream
//   starts again at its start-up depth); it goes back down a group at a
//   time, each by shedding a quiet group whole, or, when no quiet group has
//   come for 2 s (sound that never pauses), a group's length in the cuts a
//   surplus is shed with.
// A group still missing when its time to play comes (its parity not there
// yet, lost with it, or late) is concealed: the last period of the sound
// decoded repeats, fading after 20 ms, and the sound decoded next takes
// over from it (this for every codec: a codec's own concealment only
// advances its decoder); the group is passed in the FEC decoder and a copy
// that comes later is not played, also after the source has stopped in
// between, so the play keeps its time and nothing is heard twice (unless
// the sender itself had stopped in the middle of its sound: what comes
// then under the sequence concealed, at the pace it is played rather than
// all together, is new sound and plays). When
// nothing later has arrived either, one group (up to 120 ms of concealment
// while the sound was not quiet) is concealed all the same, since the next
// arrival may show it lost; a stream that stops or is held up for longer
// runs dry. A group concealed so that comes while its concealment (or one
// after it) is still the sound under way plays after it: the concealment
// stood for the time its lateness took, and the play goes on from that
// group, as much deeper (nothing of it lost, nothing concealed twice).
// Groups that are not played (they came after their time, or a sender
// started again) are gone through by the decoder as frames lost, so that
// the overlap it holds of the last frame it decoded does not sound again
// after them.
// When the stream's arrivals fall behind its depth at a quiet group (a
// pause of the sender, a hold-up of the network) the source holds its play
// there and goes on once the depth stands again. A source that runs dry (or
// holds) logs "Play Stop" and plays silence until it has refilled (after a
// run-dry, to the shallow depth): until the groups of its depth have
// arrived, or would have had the earliest of them (for its place in the
// stream) not been late, so that a depth grown for lateness is not paid
// twice after a pause. Its sound fades out over 5 ms where it stops and in
// where it starts again, instead of stepping from mid-waveform to silence
// and back.
//
// A surplus is what stays queued above the depth the source plays at (the
// payloads that start a plain stream, the depth a FEC stream holds) at
// every fetch of half a second of play: a backlog left by a hold-up of the
// stream or of the playback, which continuous speech would otherwise keep
// for as long as it runs. The depth already covers what recovering a FEC
// block takes, and for plain streams the reordering seen, so a surplus is
// shed whatever the loss of the last seconds. A surplus is shed during the
// play that follows, from the front: quiet frames whole at once, a loud
// frame at most every 100 ms by cutting 10-20 ms where its waveform
// repeats, each cut blended over 5 ms. Ordinary jitter, whose dips reach the
// start-up depth within half a second, sheds nothing, and a round stops early
// if the buffer falls back to what a steady stream holds. Frames shed are
// not losses: the statistics count what arrives and what the FEC decoder
// releases, and every payload and group is still decoded. A FEC group
// concealed counts as lost in them once it is known lost (a late one does
// not), so that the sender's FEC answers loss, not lateness.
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
    int ConcealGroup(BYTE* out, int cap, bool known);
    void KeepHistory(const BYTE* pcm, int bytes);
    void StartConcealment();
    short NextConcealed();
    void BlendFromConcealment(BYTE* pcm, int bytes, bool told);
    bool ConcealMissing();
    int LowDepth() const;
    int HighDepth() const;
    void Resume(DWORD now);
    bool DepthStands(int target, DWORD now) const;
    void NoteLoss(DWORD now, DWORD seq);
    void NoteArrival(DWORD seq, DWORD now);
    void JudgeConcealed(DWORD now);
    void LoseConcealed(int i, DWORD now);
    void ForgetGroups();
    void TakeBackConcealed(DWORD seq);
    void Descend(DWORD now);
    void LetGoOfLateness(DWORD now);
    int GroupOutputBytes() const;
    int FrameOutputBytes() const;
    void CompactDecoded();
    int DecodeNext();
    int PlayTarget() const;
    int FecLead() const;
    int QueuedUnits();
    void StartPlay();
    void StopPlay(BYTE* dst, UINT from, UINT len);
    int FadeOutInto(BYTE* dst, UINT from, UINT len);
    void FadeIn(BYTE* dst, UINT len);
    void KeepTail(const BYTE* dst, UINT len);
    void NoteDepth(int queued);
    void CheckSurplus(DWORD now);
    void ShedSurplus(DWORD now);
    int Cut(int most, bool align);
    void Stretch(DWORD now);
    void EndShedding(DWORD now);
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

    // Shedding: the window in which the depth at each fetch is watched and
    // the smallest depth seen in it (-1: none yet); the bytes still to shed
    // and shed so far in this round; the time of the last loud cut; the
    // output bytes of the last payload or group decoded.
    DWORD m_dwShedWindow = 0;
    int m_nWindowMin = -1;
    // The largest depth at a fetch in this window and in the last (-1: none).
    int m_nWindowMax = -1;
    int m_nLastWindowMax = -1;
    int m_nShedBytes = 0;
    int m_nShedDone = 0;
    DWORD m_dwLastCut = 0;
    int m_nUnitBytes = 0;
    // The round sheds quiet frames only (a FEC stream stepping its depth
    // down).
    bool m_bShedQuietOnly = false;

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
    // The newest group that has arrived (from the packets' heads) and
    // whether the last group decoded was quiet.
    bool m_bHaveTop = false;
    DWORD m_dwTopSeq = 0;
    bool m_bLastQuiet = false;
    // The depth a FEC stream holds (0: the shallow one) and had at its last
    // fetch, the time and group of its last loss (and whether there was
    // one), the
    // group popped but not yet played (groups missing before it are
    // concealed first) and the count of groups concealed in a row.
    int m_nFecDepth = 0;
    int m_nFetchDepth = 0;
    DWORD m_dwLastLoss = 0;
    DWORD m_dwLastLostSeq = 0;
    bool m_bLossSeen = false;
    bool m_bGroupHeld = false;
    int m_nConcealRun = 0;
    // Whether the source stopped at a quiet group to hold (not ran dry).
    bool m_bHeld = false;
    // The data packets that have arrived, by group sequence (seq + 1; 0:
    // none), so that a group restored from its block's parity is known,
    // and when each arrived.
    static constexpr int kArrivedRing = 1024;
    DWORD m_Arrived[kArrivedRing] = {};
    DWORD m_ArrivedAt[kArrivedRing] = {};
    // The groups concealed whose fate is not known yet: the payload may
    // still come (late) or the next block show it lost. Each with the time
    // it was due, the depth played at then (the target, or less while the
    // play has not reached it yet) and whether the source has stopped since
    // (a hold-up longer than the concealment: a stall).
    struct Concealed {
        DWORD seq;
        DWORD due;
        int depth;
        int run;
        bool stopped;
    };
    static constexpr int kMaxConcealed = 64;
    Concealed m_Concealed[kMaxConcealed] = {};
    int m_nConcealed = 0;
    // The depth the groups that came after their time asked for in each of
    // the last seconds of the clock (0: none), whether recurring losses grew
    // the depth, the last quiet group decoded, and whether the shedding
    // round under way steps the depth down.
    // A depth that lateness grew holds while a group that late came in the
    // last kLateSeconds seconds of the clock (two to three seconds), as a
    // plain stream lets go of lateness it no longer sees.
    static constexpr int kLateSeconds = 3;
    struct LateSecond {
        DWORD second;
        int depth;
    };
    LateSecond m_Late[kLateSeconds] = {};
    bool m_bLossGrown = false;
    DWORD m_dwLastQuietTime = 0;
    bool m_bStepDown = false;
    // The depth the play has reached (0: the shallow one).
    int m_nReached = 0;
    // Whether a group of the concealment under way was passed in the FEC
    // decoder; the groups concealed, none passed, just before the source
    // stopped, and the group before them.
    bool m_bRunPassed = false;
    // The groups concealed at the end of the concealment under way while
    // nothing later had come (none passed in the FEC decoder).
    int m_nRunUnknown = 0;
    // The group whose frames the decoder went through last, decoded or
    // concealed (none yet: false).
    bool m_bDecoderAt = false;
    DWORD m_dwDecoderSeq = 0;
    int m_nStopConcealed = 0;
    DWORD m_dwStopRealSeq = 0;
    // Concealment: the last samples decoded, the loop played and its length
    // (a period; 0: none), the position in it and the samples concealed so
    // far.
    static constexpr int kHistory = 1024;
    short m_History[kHistory] = {};
    short m_PlcLoop[kHistory / 2] = {};
    int m_nHistory = 0;
    int m_nPlcPeriod = 0;
    int m_nPlcPos = 0;
    int m_nPlcDone = 0;

    // Fades where the sound stops and starts again: the last 5 ms played
    // (before the volume), the fade-out still to play after a stop, and the
    // samples of the fade-in still to scale after a start.
    static constexpr int kMaxFade = 256;
    short m_Tail[kMaxFade] = {};
    int m_nTail = 0;
    short m_FadeOut[kMaxFade] = {};
    int m_nFadeOut = 0;
    int m_nFadeOutPos = 0;
    int m_nFadeIn = 0;
    int m_nFadeInPos = 0;
    bool m_bSilent = true;      // the last read ended in silence
    bool m_bHasPlayed = false;  // the stream has played since it was set up
};
