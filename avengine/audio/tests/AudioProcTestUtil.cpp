#include "AudioProcTestUtil.h"

#include <platform_test.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "AudioCodecTable.h"
#include "MediaTrace.h"
#include "StreamPacket.h"

namespace audioproc {

void ClockTest::SetUp() { PlatformTest_UseManualClock(); }
void ClockTest::TearDown() { PlatformTest_UseRealClock(); }
void ClockTest::Advance(unsigned ms) { PlatformTest_AdvanceClock(ms); }


std::vector<int16_t> MakeTone(int frames, int amplitude)
{
    std::vector<int16_t> s(size_t(frames) * kFrameSamples);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / 16000.0;
        s[i] = int16_t(amplitude * (0.6 * std::sin(2 * M_PI * 440 * t) + 0.4 * std::sin(2 * M_PI * 1230 * t)));
    }
    return s;
}

AUDIO_FRAME CaptureFrame(std::vector<int16_t>& signal, int i, DWORD timeStamp)
{
    AUDIO_FRAME f{};
    f.dwKind = 1;
    f.dwCodecId = 1;
    f.dwSequence = DWORD(i);
    f.dwTimeStamp = timeStamp;
    f.dwLength = kFrameBytes;
    f.pData = reinterpret_cast<BYTE*>(signal.data() + size_t(i) * kFrameSamples);
    return f;
}

AUDIO_FRAME RawPayload(DWORD sourceId, DWORD sequence, int16_t* pcm)
{
    AUDIO_FRAME f{};
    f.dwSourceId = sourceId;
    f.dwCodecId = AUDIO_CODEC_RAW16K;
    f.dwSequence = sequence;
    f.dwLength = kFrameBytes;
    f.pData = reinterpret_cast<BYTE*>(pcm);
    return f;
}

Sender::Sender(BYTE codec, int fecType, WORD mediaId) : m_wMediaId(mediaId), m_area(1960)
{
    EXPECT_TRUE(m_proc.SetCodec(codec));
    if (fecType) {
        EXPECT_TRUE(m_proc.SetFecType(fecType));
    }
}

std::vector<uint8_t> Sender::Step(std::vector<int16_t>& signal, int i, AUDIO_FRAME* payload)
{
    AUDIO_FRAME in = CaptureFrame(signal, i, DWORD(i * 20));
    AUDIO_FRAME out{};
    out.dwKind = 1;
    out.dwLength = CAudioProcesser::kOutCapacity;
    out.pData = m_area.data() + STREAM_HEAD_ROOM;
    EXPECT_TRUE(m_proc.Process(&in, &out));
    if (payload) *payload = out;
    if (out.dwLength == 0) return {};
    // The head goes into the room in front of the payload, as the audio
    // stream writes it.
    BYTE* head = out.pData - ST_MEDIA_HEAD_SIZE;
    WriteAudioHead(head, m_wMediaId, int(out.dwCodecId), int(out.dwFecMultiple), WORD(out.dwSequence));
    return std::vector<uint8_t>(head, out.pData + out.dwLength);
}

bool ParseAudioPacket(std::vector<uint8_t>& packet, AUDIO_FRAME* frame)
{
    if (!StreamPacketCheck(packet.data(), int(packet.size())) || packet[0] != ST_PACKET_AUDIO) return false;
    *frame = AUDIO_FRAME{};
    frame->dwSourceId = StreamPacketMediaID(packet.data());
    frame->dwCodecId = packet[3] & 0x1F;
    frame->dwFecMultiple = packet[3] >> 5;
    frame->dwSequence = LoadLE16(packet.data() + 4);
    frame->dwLength = DWORD(packet.size() - ST_MEDIA_HEAD_SIZE);
    frame->pData = packet.data() + ST_MEDIA_HEAD_SIZE;
    return true;
}

double SnrDb(const int16_t* ref, const int16_t* test, int n)
{
    double sig = 0, err = 0;
    for (int i = 0; i < n; ++i) {
        double r = ref[i], e = double(ref[i]) - double(test[i]);
        sig += r * r;
        err += e * e;
    }
    if (err <= 0) return 60;
    if (sig <= 0) return -60;
    return std::min(60.0, 10 * std::log10(sig / err));
}

bool IsSilent(const int16_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

} // namespace audioproc
