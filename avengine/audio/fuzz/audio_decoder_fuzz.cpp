// Feeds arbitrary frames to the G.722.1 and AMR-WB decoders through the
// codec objects. The first byte picks codec and frame split; the decoders
// keep their state across the frames of one input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const BYTE kIds[] = {6, 7, 8, 9};
    CAudioCodec* codec = CreateAudioCodec(kIds[data[0] & 3], 16);
    if (!codec)
        return 0;
    const bool stream = (data[0] & 4) != 0;
    std::vector<uint8_t> in(data + 1, data + size);
    // Room for a whole frame per ten input bytes, more than any of the four
    // codecs makes of them.
    std::vector<BYTE> out(size_t(kAudioFrameBytes) * (in.size() / 10 + 2));
    if (stream) {
        codec->DecodeStream(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
    } else {
        const int frame = codec->GetCodedFrameSize();
        for (size_t pos = 0; pos + frame <= in.size(); pos += frame) {
            // Exact-size heap copy so that any read past the frame is caught.
            std::vector<BYTE> one(in.begin() + pos, in.begin() + pos + frame);
            codec->Decode(one.data(), frame, out.data(), kAudioFrameBytes);
        }
    }
    DestroyAudioCodec(codec);
    return 0;
}
