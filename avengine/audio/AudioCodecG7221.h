// G.722.1 codec object (codec family 1): 24000 or 32000 bit/s, PCM frames of
// 640 bytes (320 samples, 16 kHz), coded frames of 60 or 80 bytes.
#pragma once

#include <memory>

#include "AudioFormat.h"
#include "AudioCodec.h"
#include "G7221Decoder.h"
#include "G7221Encoder.h"

class CAudioCodecG7221 : public CAudioCodec {
public:
    CAudioCodecG7221() : CAudioCodec(kAudioFrameBytes, 0, kAudioSampleRate) {}
    ~CAudioCodecG7221() override;

    // Creates encoder and decoder when arg is non-zero and the rate is
    // 24000 or 32000; otherwise none, and FALSE.
    BOOL Init(int bitRate, int arg) override;
    int Encode(BYTE* pcm, int len, BYTE* out, int cap) override;
    int Decode(BYTE* in, int len, BYTE* out, int cap) override;
    int Conceal(BYTE* out, int cap) override;

private:
    std::unique_ptr<CG7221Encoder> m_pEncoder;
    std::unique_ptr<CG7221Decoder> m_pDecoder;
};
