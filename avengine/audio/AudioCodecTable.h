// The audio codec table and factory. Codec ids travel in the low five bits
// of every audio stream packet's codec byte, so they are part of the wire
// protocol.
#pragma once

#include <windef.h>

#include "AudioCodec.h"

#pragma pack(push, 1)
struct AUDIO_CODEC_INFO {
    DWORD dwCodecId;    // only the low byte is compared
    DWORD dwListed;     // offered to users when non-zero
    DWORD dwFamily;     // 0 raw, 1 G.722.1, 2 AMR-WB
    DWORD dwBitRate;    // bit/s
    DWORD dwSampleRate; // Hz
    char szName[64];
};
#pragma pack(pop)
static_assert(sizeof(AUDIO_CODEC_INFO) == 84, "AUDIO_CODEC_INFO is 84 bytes");

enum : BYTE {
    AUDIO_CODEC_RAW16K = 1,
    AUDIO_CODEC_AMRWB_6K = 8,
    AUDIO_CODEC_AMRWB_12K = 9,
    AUDIO_CODEC_G7221_24K = 6,
    AUDIO_CODEC_G7221_32K = 7,
    AUDIO_CODEC_NONE_SEND = 15,     // no codec in the sender
    AUDIO_CODEC_NONE_RECEIVE = 255, // no codec in a receive source
};

extern const AUDIO_CODEC_INFO g_AudioCodecInfo[];
extern const int g_nAudioCodecInfoCount;

// Creates the codec of the first table entry whose id matches and calls its
// Init with the entry's bit rate and arg (the result is not reported; a
// failed Init leaves an object that rejects every frame). NULL for an id
// without an entry.
CAudioCodec* CreateAudioCodec(BYTE codecId, int arg);
// Deletes a codec made by CreateAudioCodec; NULL is ignored.
void DestroyAudioCodec(CAudioCodec* codec);

// The codecs offered to users: the entries whose listed flag is set.
int GetListedAudioCodecCount();
// The index-th listed entry (index < 5): its id to *codecId and its name to
// buffer when the name is shorter than size. Returns the name's length, or 0.
unsigned int GetListedAudioCodecName(unsigned int index, BYTE* codecId, char* buffer, unsigned int size);
