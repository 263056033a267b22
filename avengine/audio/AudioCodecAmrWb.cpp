#include "AudioCodecAmrWb.h"

#include "AudioFormat.h"

#include <cstring>

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

namespace {

struct AmrWbRate {
    int bitRate;
    int codedSize;
};

// Index is the mode; sizes include the storage-format header byte.
constexpr AmrWbRate kRates[] = {
    {6600, 18},  {8850, 24},  {12650, 33}, {14250, 37}, {15850, 41},
    {18250, 47}, {19850, 51}, {23050, 59}, {23850, 61},
};
constexpr int kNumModes = sizeof(kRates) / sizeof(kRates[0]);
constexpr int kFrameSamples = kAudioFrameSamples;

}  // namespace

CAmrWbEncoder::CAmrWbEncoder() : m_pState(E_IF_init()) {}

CAmrWbEncoder::~CAmrWbEncoder()
{
    if (m_pState)
        E_IF_exit(m_pState);
}

int CAmrWbEncoder::Encode(int mode, const short* speech, unsigned char* out)
{
    return E_IF_encode(m_pState, mode, speech, out, 0);
}

CAmrWbDecoder::CAmrWbDecoder() : m_pState(D_IF_init()) {}

CAmrWbDecoder::~CAmrWbDecoder()
{
    if (m_pState)
        D_IF_exit(m_pState);
}

void CAmrWbDecoder::Decode(const unsigned char* in, short* speech, bool bad)
{
    D_IF_decode(m_pState, in, speech, bad ? 1 : _good_frame);
}

int CAudioCodecAmrWb::CodedSizeOfMode(int mode)
{
    return (mode >= 0 && mode < kNumModes) ? kRates[mode].codedSize : 0;
}

BOOL CAudioCodecAmrWb::Init(int bitRate, int arg)
{
    for (int mode = 0; mode < kNumModes; ++mode) {
        if (kRates[mode].bitRate == bitRate) {
            m_nMode = mode;
            m_nCodedFrameSize = kRates[mode].codedSize;
            return TRUE;
        }
    }
    return FALSE;
}

int CAudioCodecAmrWb::Encode(BYTE* pcm, int len, BYTE* out, int cap)
{
    if (m_nMode < 0 || !m_Encoder.IsValid() || len != m_nPcmFrameSize || cap <= 0 || cap < m_nCodedFrameSize)
        return 0;
    short speech[kFrameSamples];
    std::memcpy(speech, pcm, sizeof(speech));
    // The library writes at most the largest mode's frame; our frame size is the mode's.
    unsigned char coded[64];
    const int n = m_Encoder.Encode(m_nMode, speech, coded);
    if (n <= 0 || n > cap)
        return 0;
    std::memcpy(out, coded, static_cast<size_t>(n));
    return n;
}

int CAudioCodecAmrWb::Decode(BYTE* in, int len, BYTE* out, int cap)
{
    if (m_nMode < 0 || !m_Decoder.IsValid() || len <= 0 || len != m_nCodedFrameSize || cap <= 0 ||
        cap < m_nPcmFrameSize)
        return 0;
    // The library reads as many bytes as the header's frame type has; give
    // it a zero-padded copy so a header that claims a longer frame cannot
    // make it read past what we were given.
    unsigned char coded[64] = {};
    std::memcpy(coded, in, static_cast<size_t>(len));
    short speech[kFrameSamples];
    m_Decoder.Decode(coded, speech);
    std::memcpy(out, speech, sizeof(speech));
    return m_nPcmFrameSize;
}

int CAudioCodecAmrWb::Conceal(BYTE* out, int cap)
{
    if (m_nMode < 0 || !m_Decoder.IsValid() || cap < m_nPcmFrameSize) return 0;
    // A lost frame of the stream's mode: its storage-format header only.
    unsigned char coded[64] = {};
    coded[0] = static_cast<unsigned char>(m_nMode << 3 | 0x04);
    short speech[kFrameSamples];
    m_Decoder.Decode(coded, speech, true);
    std::memcpy(out, speech, sizeof(speech));
    return m_nPcmFrameSize;
}
