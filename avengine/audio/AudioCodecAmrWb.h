// AMR-WB codec object (codec family 2) over the system's AMR-WB libraries.
// PCM frames of 640 bytes (320 samples, 16 kHz); coded frames in the
// octet-aligned storage format: a header byte (mode << 3) | 0x04, then the
// mode's speech bits padded to a whole byte. DTX is off.
#pragma once

#include "AudioFormat.h"
#include "AudioCodec.h"

// One encoder state of the library, released with the wrapper.
class CAmrWbEncoder {
public:
    CAmrWbEncoder();
    ~CAmrWbEncoder();
    CAmrWbEncoder(const CAmrWbEncoder&) = delete;
    CAmrWbEncoder& operator=(const CAmrWbEncoder&) = delete;
    bool IsValid() const { return m_pState != nullptr; }
    // Returns the bytes written to out (header included).
    int Encode(int mode, const short* speech, unsigned char* out);

private:
    void* m_pState;
};

// One decoder state of the library, released with the wrapper.
class CAmrWbDecoder {
public:
    CAmrWbDecoder();
    ~CAmrWbDecoder();
    CAmrWbDecoder(const CAmrWbDecoder&) = delete;
    CAmrWbDecoder& operator=(const CAmrWbDecoder&) = delete;
    bool IsValid() const { return m_pState != nullptr; }
    // bad: the frame was lost (the library conceals it from its state).
    void Decode(const unsigned char* in, short* speech, bool bad = false);

private:
    void* m_pState;
};

class CAudioCodecAmrWb : public CAudioCodec {
public:
    CAudioCodecAmrWb() : CAudioCodec(kAudioFrameBytes, 0, kAudioSampleRate) {}

    // Accepts 6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850.
    BOOL Init(int bitRate, int arg) override;
    int Encode(BYTE* pcm, int len, BYTE* out, int cap) override;
    int Decode(BYTE* in, int len, BYTE* out, int cap) override;
    int Conceal(BYTE* out, int cap) override;

    int GetMode() const { return m_nMode; }

    // Coded frame size (header included) of a mode 0..8, 0 for others.
    static int CodedSizeOfMode(int mode);

private:
    int m_nMode = -1;
    CAmrWbEncoder m_Encoder;
    CAmrWbDecoder m_Decoder;
};
