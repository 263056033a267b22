// Codec base streaming, the raw and G.722.1 codec objects, and the codec table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AudioCodecG7221.h"
#include "AudioCodecRaw.h"
#include "AudioCodecTable.h"
#include "AudioTestData.h"

using namespace audiotest;

namespace {

// Frames of 640 PCM bytes to 60 coded bytes; each coded frame records the
// first PCM byte and a running frame number, each decoded frame repeats a
// coded frame's first byte. Decode fails for frames starting with 0xEE.
class CFakeCodec : public CAudioCodec {
public:
    CFakeCodec() : CAudioCodec(640, 60, 16000) {}
    BOOL Init(int, int) override { return TRUE; }
    int Encode(BYTE* pcm, int len, BYTE* out, int cap) override
    {
        if (len != 640 || cap < 60)
            return 0;
        std::memset(out, 0, 60);
        out[0] = pcm[0];
        out[1] = pcm[639];
        out[2] = static_cast<BYTE>(++encoded);
        return 60;
    }
    int Decode(BYTE* in, int len, BYTE* out, int cap) override
    {
        if (len != 60 || cap < 640 || in[0] == 0xEE)
            return 0;
        ++decoded;
        std::memset(out, in[0], 640);
        return 640;
    }
    int encoded = 0;
    int decoded = 0;
};

std::vector<BYTE> Ramp(int n, int start)
{
    std::vector<BYTE> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(start + i);
    return v;
}

}  // namespace

TEST(AudioCodecBase, EncodeStreamKeepsWhatDoesNotMakeAFrame)
{
    CFakeCodec codec;
    std::vector<BYTE> pcm = Ramp(1400, 0);
    BYTE out[200];

    // 1000 bytes: one frame encoded directly, 360 pending.
    EXPECT_EQ(codec.EncodeStream(pcm.data(), 1000, out, sizeof(out)), 60);
    EXPECT_EQ(codec.GetPendingBytes(), 360);
    EXPECT_EQ(out[0], pcm[0]);
    EXPECT_EQ(out[1], pcm[639]);

    // 280 more complete the second frame from the pending buffer.
    EXPECT_EQ(codec.EncodeStream(pcm.data() + 1000, 280, out, sizeof(out)), 60);
    EXPECT_EQ(codec.GetPendingBytes(), 0);
    EXPECT_EQ(out[0], pcm[640]);
    EXPECT_EQ(out[1], pcm[1279]);
    EXPECT_EQ(out[2], 2);

    // Short pieces only collect; the one that completes a frame encodes it.
    EXPECT_EQ(codec.EncodeStream(pcm.data(), 600, out, sizeof(out)), 0);
    EXPECT_EQ(codec.EncodeStream(pcm.data() + 600, 700, out, sizeof(out)), 120);
    EXPECT_EQ(codec.GetPendingBytes(), 20);
    EXPECT_EQ(codec.encoded, 4);
}

TEST(AudioCodecBase, EncodeStreamRefusesTooSmallOutput)
{
    CFakeCodec codec;
    std::vector<BYTE> pcm = Ramp(1280, 0);
    BYTE out[200];
    EXPECT_EQ(codec.EncodeStream(pcm.data(), 1280, out, 119), -1);
    EXPECT_EQ(codec.encoded, 0);
    EXPECT_EQ(codec.GetPendingBytes(), 0);
    EXPECT_EQ(codec.EncodeStream(pcm.data(), 1280, out, 120), 120);
}

TEST(AudioCodecBase, DecodeStreamTakesWholeFramesOnly)
{
    CFakeCodec codec;
    std::vector<BYTE> in(180, 0);
    in[0] = 0x11;
    in[60] = 0x22;
    in[120] = 0x33;
    std::vector<BYTE> out(2000, 0xAB);

    EXPECT_EQ(codec.DecodeStream(in.data(), 120, out.data(), 1280), 1280);
    EXPECT_EQ(codec.decoded, 2);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[640], 0x22);

    // Cap below the nominal size: nothing.
    EXPECT_EQ(codec.DecodeStream(in.data(), 120, out.data(), 1279), 0);
    EXPECT_EQ(codec.decoded, 2);

    // A partial frame is not decoded; the nominal size is returned and what
    // no frame produced reads as silence.
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(codec.DecodeStream(in.data(), 90, out.data(), 2000), 960);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[640], 0);
    EXPECT_EQ(out[959], 0);
    EXPECT_EQ(out[960], 0xAB);

    // A frame that fails to decode leaves silence in its place.
    in[0] = 0xEE;
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(codec.DecodeStream(in.data(), 120, out.data(), 2000), 1280);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[640], 0);
    EXPECT_EQ(out[1279], 0);
}

TEST(AudioCodecRaw, CopiesFramesOfItsRate)
{
    struct Case {
        int bitRate;
        BOOL ok;
        int frame;
        int rate;
    } cases[] = {{250000, TRUE, 640, 16000}, {125000, TRUE, 320, 8000}, {64000, FALSE, 1920, 16000}};
    for (const Case& c : cases) {
        CAudioCodecRaw raw;
        EXPECT_EQ(raw.Init(c.bitRate, 1), c.ok) << c.bitRate;
        EXPECT_EQ(raw.GetPcmFrameSize(), c.frame) << c.bitRate;
        EXPECT_EQ(raw.GetCodedFrameSize(), c.frame) << c.bitRate;
        EXPECT_EQ(raw.GetSampleRate(), c.rate) << c.bitRate;
    }
    CAudioCodecRaw raw;
    raw.Init(250000, 1);
    std::vector<BYTE> in = Ramp(640, 5), out(640);
    EXPECT_EQ(raw.Encode(in.data(), 640, out.data(), 640), 640);
    EXPECT_EQ(in, out);
    EXPECT_EQ(raw.Decode(in.data(), 640, out.data(), 639), 0);
}

TEST(AudioCodecG7221, InitDecidesRateAndFrameSize)
{
    struct Case {
        int bitRate;
        int arg;
        BOOL ok;
        int coded;
    } cases[] = {{32000, 1, TRUE, 80}, {24000, 16, TRUE, 60}, {32000, 0, FALSE, 0}, {16000, 1, FALSE, 0}};
    for (const Case& c : cases) {
        CAudioCodecG7221 codec;
        EXPECT_EQ(codec.Init(c.bitRate, c.arg), c.ok) << c.bitRate << "/" << c.arg;
        EXPECT_EQ(codec.GetPcmFrameSize(), 640);
        EXPECT_EQ(codec.GetCodedFrameSize(), c.coded) << c.bitRate << "/" << c.arg;
        BYTE pcm[640] = {}, coded[80] = {}, out[640];
        const int n = codec.Encode(pcm, 640, coded, 80);
        EXPECT_EQ(n, c.coded);
        EXPECT_EQ(codec.Decode(coded, c.coded, out, 640), c.ok ? 640 : 0);
        // Stream decoding of a codec without frames gives nothing rather than dividing by zero.
        EXPECT_EQ(codec.DecodeStream(coded, c.ok ? c.coded : 80, out, 640), c.ok ? 640 : 0);
    }
}

TEST(AudioCodecG7221, RejectsWrongLengths)
{
    CAudioCodecG7221 codec;
    ASSERT_TRUE(codec.Init(32000, 1));
    BYTE pcm[700] = {}, coded[100] = {}, out[700];
    EXPECT_EQ(codec.Encode(pcm, 639, coded, 80), 0);
    EXPECT_EQ(codec.Encode(pcm, 641, coded, 80), 0);
    EXPECT_EQ(codec.Encode(pcm, 640, coded, 79), 0);
    EXPECT_EQ(codec.Decode(coded, 60, out, 640), 0);
    EXPECT_EQ(codec.Decode(coded, 80, out, 639), 0);
    EXPECT_EQ(codec.Encode(pcm, 640, coded, 80), 80);
    EXPECT_EQ(codec.Decode(coded, 80, out, 640), 640);
}

TEST(AudioCodecG7221, StreamsInAnyPiecesGiveTheReferenceFrames)
{
    const std::vector<uint8_t> pcm = ReadFile("signals/speech.pcm");
    for (int rate : {24000, 32000}) {
        const std::string name = "g7221/speech_" + std::to_string(rate);
        const std::vector<uint8_t> want = ReadFile(name + ".g7221");
        CAudioCodecG7221 codec;
        ASSERT_TRUE(codec.Init(rate, 1));
        std::vector<uint8_t> coded;
        BYTE out[2000];
        const int pieces[] = {1000, 280, 1, 639, 1920, 333};
        size_t pos = 0;
        for (int i = 0; pos < pcm.size(); ++i) {
            const int len = static_cast<int>(std::min<size_t>(pieces[i % 6], pcm.size() - pos));
            const int n = codec.EncodeStream(const_cast<BYTE*>(pcm.data() + pos), len, out, sizeof(out));
            ASSERT_GE(n, 0);
            coded.insert(coded.end(), out, out + n);
            pos += len;
        }
        EXPECT_EQ(coded, want) << name;

        // Decoding two frames at a time gives the reference output.
        const std::vector<uint8_t> decodedWant = ReadFile(name + "_decoded.pcm");
        std::vector<uint8_t> decoded;
        const int frame = codec.GetCodedFrameSize();
        for (size_t p = 0; p < want.size(); p += 2 * frame) {
            const int len = static_cast<int>(std::min<size_t>(2 * frame, want.size() - p));
            const int n = codec.DecodeStream(const_cast<BYTE*>(want.data() + p), len, out, sizeof(out));
            ASSERT_EQ(n, len / frame * 640);
            decoded.insert(decoded.end(), out, out + n);
        }
        EXPECT_EQ(decoded, decodedWant) << name;
    }
}

TEST(AudioCodecTable, EachIdMakesItsCodec)
{
    struct Case {
        BYTE id;
        int arg;
        int coded;
        BOOL works;
    } cases[] = {
        {1, 1, 640, TRUE}, {8, 1, 18, TRUE}, {9, 16, 33, TRUE},
        {6, 16, 60, TRUE}, {7, 1, 80, TRUE}, {7, 0, 0, FALSE},  // G.722.1 needs a non-zero arg
    };
    for (const Case& c : cases) {
        CAudioCodec* codec = CreateAudioCodec(c.id, c.arg);
        ASSERT_NE(codec, nullptr) << int(c.id);
        EXPECT_EQ(codec->GetPcmFrameSize(), 640) << int(c.id);
        EXPECT_EQ(codec->GetCodedFrameSize(), c.coded) << int(c.id);
        EXPECT_EQ(codec->GetSampleRate(), 16000) << int(c.id);
        BYTE pcm[640] = {}, out[640];
        EXPECT_EQ(codec->Encode(pcm, 640, out, 640) > 0, c.works == TRUE) << int(c.id);
        DestroyAudioCodec(codec);
    }
    for (int id : {0, 2, 5, 10, 15, 31, 255})
        EXPECT_EQ(CreateAudioCodec(static_cast<BYTE>(id), 1), nullptr) << id;
    DestroyAudioCodec(nullptr);
}

// A frame lost is handed to the decoder's own handling of a loss: after a
// 440 Hz tone the frame in its place still sounds (the sound decoded last
// carried on or fading out) and decoding goes on after it. The raw codec
// has no such handling.
TEST(AudioCodecTable, ConcealGivesAFrameThatCarriesTheSoundOn)
{
    for (BYTE id : {6, 7, 8, 9}) {
        SCOPED_TRACE(testing::Message() << "codec " << int(id));
        CAudioCodec* codec = CreateAudioCodec(id, 1);
        ASSERT_NE(codec, nullptr);
        std::vector<short> tone(320 * 10);
        for (size_t i = 0; i < tone.size(); i++) tone[i] = short(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 16000));
        double loud = 0, concealed = 0;
        for (int f = 0; f < 10; f++) {
            BYTE coded[1920];
            short pcm[320];
            const int n = codec->Encode(reinterpret_cast<BYTE*>(tone.data() + f * 320), 640, coded, sizeof coded);
            ASSERT_GT(n, 0);
            const int got = f == 8 ? codec->Conceal(reinterpret_cast<BYTE*>(pcm), sizeof pcm)
                                   : codec->Decode(coded, n, reinterpret_cast<BYTE*>(pcm), sizeof pcm);
            ASSERT_EQ(got, 640) << "frame " << f;
            double sum = 0;
            for (short v : pcm) sum += double(v) * v;
            (f == 8 ? concealed : loud) = std::sqrt(sum / 320);
        }
        EXPECT_GT(concealed, loud / 4);
        DestroyAudioCodec(codec);
    }
    CAudioCodec* raw = CreateAudioCodec(1, 1);
    BYTE pcm[640];
    EXPECT_EQ(raw->Conceal(pcm, sizeof pcm), 0);
    DestroyAudioCodec(raw);
}

TEST(AudioCodecTable, OffersTheListedCodecs)
{
    EXPECT_EQ(GetListedAudioCodecCount(), 3);
    struct Want {
        BYTE id;
        const char* name;
    } want[] = {{8, "Velmora_CODEC,  6 kbps"}, {9, "Velmora_CODEC, 12 kbps"}, {6, "Velmora_CODEC, 24 kbps"}};
    for (unsigned i = 0; i < 3; ++i) {
        BYTE id = 0;
        char name[64] = {};
        EXPECT_EQ(GetListedAudioCodecName(i, &id, name, sizeof(name)), std::strlen(want[i].name)) << i;
        EXPECT_EQ(id, want[i].id) << i;
        EXPECT_STREQ(name, want[i].name) << i;
    }
    BYTE id = 0x55;
    char small[22];  // the name is 22 characters: no room for its end
    EXPECT_EQ(GetListedAudioCodecName(0, &id, small, sizeof(small)), 0u);
    char name[64];
    EXPECT_EQ(GetListedAudioCodecName(3, &id, name, sizeof(name)), 0u);
    EXPECT_EQ(GetListedAudioCodecName(5, &id, name, sizeof(name)), 0u);
    EXPECT_EQ(id, 0x55);
}
