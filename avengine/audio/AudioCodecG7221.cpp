#include "AudioCodecG7221.h"

#include <cstring>

CAudioCodecG7221::~CAudioCodecG7221() = default;

BOOL CAudioCodecG7221::Init(int bitRate, int arg)
{
    m_pEncoder.reset();
    m_pDecoder.reset();
    m_nCodedFrameSize = 0;
    m_nPendingLen = 0;
    if (arg != 0 && (bitRate == 24000 || bitRate == 32000)) {
        m_pEncoder = std::make_unique<CG7221Encoder>(bitRate);
        m_pDecoder = std::make_unique<CG7221Decoder>(bitRate);
        m_nCodedFrameSize = bitRate / 400;
    }
    return (m_pEncoder || m_pDecoder) ? TRUE : FALSE;
}

int CAudioCodecG7221::Encode(BYTE* pcm, int len, BYTE* out, int cap)
{
    if (!m_pEncoder || len != m_nPcmFrameSize || cap < m_nCodedFrameSize)
        return 0;
    int16_t samples[g7221::kFrameSamples];
    std::memcpy(samples, pcm, sizeof(samples));  // little-endian PCM, any alignment
    m_pEncoder->Encode(samples, out);
    return m_nCodedFrameSize;
}

int CAudioCodecG7221::Decode(BYTE* in, int len, BYTE* out, int cap)
{
    if (!m_pDecoder || len != m_nCodedFrameSize || cap < m_nPcmFrameSize)
        return 0;
    int16_t samples[g7221::kFrameSamples];
    m_pDecoder->Decode(in, samples);
    std::memcpy(out, samples, sizeof(samples));
    return m_nPcmFrameSize;
}

int CAudioCodecG7221::Conceal(BYTE* out, int cap)
{
    if (!m_pDecoder || cap < m_nPcmFrameSize) return 0;
    int16_t samples[g7221::kFrameSamples];
    m_pDecoder->Conceal(samples);
    std::memcpy(out, samples, sizeof(samples));
    return m_nPcmFrameSize;
}
