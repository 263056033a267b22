#include "AudioCodecRaw.h"

#include <cstring>

BOOL CAudioCodecRaw::Init(int bitRate, int arg)
{
    if (bitRate == 125000) {
        m_nSampleRate = 8000;
        m_nPcmFrameSize = m_nCodedFrameSize = 320;
        return TRUE;
    }
    if (bitRate == 250000) {
        m_nSampleRate = 16000;
        m_nPcmFrameSize = m_nCodedFrameSize = 640;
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
