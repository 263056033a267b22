#include "AudioCodecRaw.h"

#include "AudioFormat.h"

#include <cstring>

namespace {

// The two rates the codec table gives the raw codec, and the sample rate of
// each: frames of 20 ms of 16-bit mono samples either way.
constexpr int kNarrowBitRate = 125000;
constexpr int kNarrowSampleRate = 8000;
constexpr int kWideBitRate = 250000;
constexpr int kWideSampleRate = kAudioSampleRate;

constexpr int FrameBytes(int sampleRate) { return sampleRate * kAudioFrameMs / 1000 * 2; }
static_assert(FrameBytes(kNarrowSampleRate) == 320 && FrameBytes(kWideSampleRate) == kAudioFrameBytes);

}  // namespace

BOOL CAudioCodecRaw::Init(int bitRate, int arg)
{
    if (bitRate == kNarrowBitRate) {
        m_nSampleRate = kNarrowSampleRate;
        m_nPcmFrameSize = m_nCodedFrameSize = FrameBytes(kNarrowSampleRate);
        return TRUE;
    }
    if (bitRate == kWideBitRate) {
        m_nSampleRate = kWideSampleRate;
        m_nPcmFrameSize = m_nCodedFrameSize = FrameBytes(kWideSampleRate);
        return TRUE;
    }
    return FALSE;
}

int CAudioCodecRaw::Encode(BYTE* pcm, int len, BYTE* out, int cap)
{
    if (len < 0 || cap < len)
        return 0;
    std::memcpy(out, pcm, static_cast<size_t>(len));
    return len;
}

int CAudioCodecRaw::Decode(BYTE* in, int len, BYTE* out, int cap)
{
    if (len < 0 || cap < len)
        return 0;
    std::memcpy(out, in, static_cast<size_t>(len));
    return len;
}
