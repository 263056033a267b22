// Whole-frame streaming over a codec's Encode and Decode. See AudioCodec.h.
#include "AudioCodec.h"

#include <cstring>

int CAudioCodec::EncodeStream(BYTE* pcm, int len, BYTE* out, int cap)
{
    if (len < 0 || m_nPcmFrameSize <= 0 || m_nPcmFrameSize > kMaxFrameSize)
        return -1;
    if (cap < static_cast<int>(static_cast<long long>(len + m_nPendingLen) * m_nCodedFrameSize / m_nPcmFrameSize))
        return -1;

    int written = 0;
    int pos = 0;
    while (pos < len) {
        const int remaining = len - pos;
        if (m_nPendingLen == 0 && remaining >= m_nPcmFrameSize) {
            written += Encode(pcm + pos, m_nPcmFrameSize, out + written, cap - written);
            pos += m_nPcmFrameSize;
            continue;
        }
        int take = m_nPcmFrameSize - m_nPendingLen;
        if (take > remaining)
            take = remaining;
        std::memcpy(m_Pending + m_nPendingLen, pcm + pos, take);
        m_nPendingLen += take;
        pos += take;
        if (m_nPendingLen == m_nPcmFrameSize) {
            written += Encode(m_Pending, m_nPcmFrameSize, out + written, cap - written);
            m_nPendingLen = 0;
        }
    }
    return written;
}

int CAudioCodec::DecodeStream(BYTE* in, int len, BYTE* out, int cap)
{
    // A codec that failed to initialise has no coded frame size: nothing to decode.
    if (len <= 0 || m_nCodedFrameSize <= 0)
        return 0;
    const long long nominal = static_cast<long long>(len) * m_nPcmFrameSize / m_nCodedFrameSize;
    if (cap < nominal)
        return 0;

    int written = 0;
    const int frames = len / m_nCodedFrameSize;
    for (int i = 0; i < frames; ++i) {
        const int n = Decode(in + i * m_nCodedFrameSize, m_nCodedFrameSize, out + written, cap - written);
        if (n > 0)
            written += n;
    }
    // Callers take the nominal size; what no frame produced is silence
    // rather than whatever the buffer held.
    if (written < nominal)
        std::memset(out + written, 0, static_cast<size_t>(nominal - written));
    return static_cast<int>(nominal);
}
