#include "AudioCodecTable.h"

#include <cstring>

#include "AudioCodecAmrWb.h"
#include "AudioCodecG7221.h"
#include "AudioCodecRaw.h"

const AUDIO_CODEC_INFO g_AudioCodecInfo[] = {
    {1, 0, 0, 250000, 16000, "16K RAW,250 kbps"},
    {8, 1, 2, 6600, 16000, "Velmora_CODEC,  6 kbps"},
    {9, 1, 2, 12650, 16000, "Velmora_CODEC, 12 kbps"},
    {6, 1, 1, 24000, 16000, "Velmora_CODEC, 24 kbps"},
    {7, 0, 1, 32000, 16000, "Velmora_CODEC, 32 kbps"},
};
const int g_nAudioCodecInfoCount = sizeof(g_AudioCodecInfo) / sizeof(g_AudioCodecInfo[0]);

CAudioCodec* CreateAudioCodec(BYTE codecId, int arg)
{
    for (int i = 0; i < g_nAudioCodecInfoCount; ++i) {
        const AUDIO_CODEC_INFO& info = g_AudioCodecInfo[i];
        if (static_cast<BYTE>(info.dwCodecId & 0xFF) != codecId)
            continue;
        CAudioCodec* codec = nullptr;
        switch (info.dwFamily) {
        case 0: codec = new CAudioCodecRaw(); break;
        case 1: codec = new CAudioCodecG7221(); break;
        case 2: codec = new CAudioCodecAmrWb(); break;
        default: return nullptr;
        }
        codec->Init(static_cast<int>(info.dwBitRate), arg);
        return codec;
    }
    return nullptr;
}

void DestroyAudioCodec(CAudioCodec* codec)
{
    delete codec;
}

int GetListedAudioCodecCount()
{
    int n = 0;
    for (int i = 0; i < g_nAudioCodecInfoCount; ++i)
        if (g_AudioCodecInfo[i].dwListed != 0)
            ++n;
    return n;
}

unsigned int GetListedAudioCodecName(unsigned int index, BYTE* codecId, char* buffer, unsigned int size)
{
    if (index >= static_cast<unsigned int>(g_nAudioCodecInfoCount))
        return 0;
    unsigned int listed = 0;
    for (int i = 0; i < g_nAudioCodecInfoCount; ++i) {
        const AUDIO_CODEC_INFO& info = g_AudioCodecInfo[i];
        if (info.dwListed == 0)
            continue;
        if (listed++ != index)
            continue;
        const size_t len = std::strlen(info.szName);
        if (buffer == nullptr || codecId == nullptr || len >= size)
            return 0;
        *codecId = static_cast<BYTE>(info.dwCodecId & 0xFF);
        std::memcpy(buffer, info.szName, len + 1);
        return static_cast<unsigned int>(len);
    }
    return 0;
}
