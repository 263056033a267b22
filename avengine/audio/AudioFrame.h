// AUDIO_FRAME: one audio frame or coded payload as it travels between the
// audio engine, the encoding processor, the receive mixer and its sources,
// and the audio stream. It only lives inside one process, so the data
// pointer keeps its natural size.
//
// For an output record, dwLength is the capacity on entry and the produced
// length on return.
#pragma once

#include <windef.h>

struct AUDIO_FRAME {
    DWORD dwKind;        // 1 in the records the engine builds; not interpreted
    DWORD dwSourceId;    // media id of the remote source, 0 for local frames
    DWORD dwCodecId;     // AUDIO_CODEC_INFO id; 1 = raw 16 kHz PCM
    DWORD dwFecMultiple; // 0 = plain payload; 1..3 coded frames per FEC packet
    DWORD dwSequence;    // frame or payload sequence number
    DWORD dwTimeStamp;   // ms of the multimedia timer at capture
    DWORD dwLength;      // bytes of data (capacity on entry for an output record)
    BYTE* pData;
};

// Sum of two 16-bit samples limited to -32767..32767, as the mixing paths
// add their sources.
inline short SaturateAdd16(int a, int b)
{
    int s = a + b;
    if (s > 32767) return 32767;
    if (s < -32767) return -32767;
    return short(s);
}
