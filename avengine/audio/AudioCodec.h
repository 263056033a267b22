// Base of every audio codec object of the engine.
//
// A codec works in whole frames: Encode takes exactly one PCM frame and
// Decode exactly one coded frame (wrong lengths return 0). EncodeStream and
// DecodeStream let callers pass longer buffers: EncodeStream collects PCM of
// any length into whole frames and keeps the rest pending for the next call;
// DecodeStream decodes the whole coded frames of its input.
// A codec object is used by one thread at a time.
#pragma once

#include <windef.h>

class CAudioCodec {
public:
    CAudioCodec() = default;
    CAudioCodec(int pcmFrameSize, int codedFrameSize, int sampleRate)
        : m_nPcmFrameSize(pcmFrameSize), m_nCodedFrameSize(codedFrameSize), m_nSampleRate(sampleRate)
    {
    }
    virtual ~CAudioCodec() = default;
    CAudioCodec(const CAudioCodec&) = delete;
    CAudioCodec& operator=(const CAudioCodec&) = delete;

    virtual BOOL Init(int bitRate, int arg) = 0;
    // One frame each; return the bytes written, 0 on failure.
    virtual int Encode(BYTE* pcm, int len, BYTE* out, int cap) = 0;
    virtual int Decode(BYTE* in, int len, BYTE* out, int cap) = 0;
    // One frame in place of a coded frame that was lost, carried on from
    // what was decoded last (the codec's own concealment); the PCM bytes
    // written, 0 when the codec has none.
    virtual int Conceal(BYTE* out, int cap) { return 0; }

    // PCM of any length; returns the coded bytes written, or -1 when cap
    // cannot hold what the input and pending bytes would give.
    int EncodeStream(BYTE* pcm, int len, BYTE* out, int cap);
    // Whole coded frames only; returns the PCM bytes produced (frames that
    // fail to decode are delivered as silence), 0 when cap is too small.
    int DecodeStream(BYTE* in, int len, BYTE* out, int cap);

    int GetPcmFrameSize() const { return m_nPcmFrameSize; }
    int GetCodedFrameSize() const { return m_nCodedFrameSize; }
    int GetSampleRate() const { return m_nSampleRate; }
    int GetPendingBytes() const { return m_nPendingLen; }
    void ClearPending() { m_nPendingLen = 0; }

    static constexpr int kMaxFrameSize = 1920;

protected:
    int m_nPcmFrameSize = kMaxFrameSize;
    int m_nCodedFrameSize = kMaxFrameSize;
    int m_nSampleRate = 16000;
    BYTE m_Pending[kMaxFrameSize] = {};
    int m_nPendingLen = 0;
};
