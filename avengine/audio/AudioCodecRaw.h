// Raw PCM "codec": frames pass through unchanged.
#pragma once

#include "AudioCodec.h"

class CAudioCodecRaw : public CAudioCodec {
public:
    CAudioCodecRaw() = default;
    // 125000 -> 8000 Hz frames of 320 bytes; 250000 -> 16000 Hz frames of 640 bytes.
    BOOL Init(int bitRate, int arg) override;
    int Encode(BYTE* pcm, int len, BYTE* out, int cap) override;
    int Decode(BYTE* in, int len, BYTE* out, int cap) override;
};
