// Feeds arbitrary audio stream packets to a receive source, as the network
// would: each record is the packet's codec byte, a 16-bit sequence, a
// length byte and that many payload bytes (times 8 when the length byte's
// top bit is set). Every few records the playback side reads a frame and
// asks for the loss report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioFormat.h"
#include "AudioSource.h"
#include "StreamPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AUDIO_OUTPUT_FORMAT format = {1, 1, kAudioSampleRate, kAudioBytesPerSecond, 2, 16};
    AudioSource source(format);
    std::vector<short> pcm(kAudioFrameSamples);
    size_t pos = 0;
    int records = 0;
    while (pos + 4 <= size) {
        const BYTE codec = data[pos];
        const DWORD seq = DWORD(data[pos + 1] | data[pos + 2] << 8);
        size_t len = data[pos + 3] & 0x7F;
        if (data[pos + 3] & 0x80) len *= 8;
        pos += 4;
        if (len > size - pos) len = size - pos;
        // Exact-size heap copy so that any read past the payload is caught.
        std::vector<BYTE> payload(data + pos, data + pos + len);
        pos += len;
        AUDIO_FRAME f{};
        f.dwSourceId = 1;
        f.dwCodecId = codec & 0x1F;
        f.dwFecMultiple = codec >> 5;
        f.dwSequence = seq;
        f.dwLength = DWORD(len);
        f.pData = payload.empty() ? nullptr : payload.data();
        source.InsertPacket(&f);
        if (++records % 3 == 0) {
            source.Read(pcm.data(), kAudioFrameBytes);
            AUDIO_LOSS_STATS stats{};
            source.GetReport(&stats);
        }
    }
    for (int i = 0; i < 8; ++i) source.Read(pcm.data(), kAudioFrameBytes);
    return 0;
}
