// Shared pieces of the audio processing tests: the manual clock, a watch on
// the media log lines, a sender that builds audio stream packets in place,
// and the receive side that turns packets back into payload records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "AudioFrame.h"
#include "AudioProcessor.h"
#include "MediaLogLines.h"

namespace audioproc {

constexpr int kFrameSamples = kAudioFrameSamples;
constexpr int kFrameBytes = kAudioFrameBytes;

// Fixture base: every test runs on the manual clock.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void Advance(unsigned ms);
};

// Counts the media log lines that contain a text, while it lives.
using LogWatch = MediaLogLines;

// A tone of two sines, never silent over a 20 ms frame.
std::vector<int16_t> MakeTone(int frames, int amplitude);
// Frame i of a signal as a capture record (sequence i, time stamp t).
AUDIO_FRAME CaptureFrame(std::vector<int16_t>& signal, int i, DWORD timeStamp);
// A raw 16 kHz payload record of one frame (kFrameBytes at pcm) from a source.
AUDIO_FRAME RawPayload(DWORD sourceId, DWORD sequence, int16_t* pcm);

// One audio engine's send side: processor, output area with room for the
// stream packet head, and the head written in place.
class Sender {
public:
    Sender(BYTE codec, int fecType, WORD mediaId = 7);
    CAudioProcesser& Proc() { return m_proc; }
    // Processes frame i of the signal; returns the packet (head + payload)
    // or an empty vector when nothing goes out.
    std::vector<uint8_t> Step(std::vector<int16_t>& signal, int i, AUDIO_FRAME* payload = nullptr);

private:
    CAudioProcesser m_proc;
    WORD m_wMediaId;
    std::vector<BYTE> m_area;
};

// The receive side of an audio packet: the payload record built on the
// packet's bytes (source id, codec, FEC multiple and sequence from the head).
bool ParseAudioPacket(std::vector<uint8_t>& packet, AUDIO_FRAME* frame);

// Energy ratio in dB of ref against (ref - test); capped at 60.
double SnrDb(const int16_t* ref, const int16_t* test, int n);
bool IsSilent(const int16_t* p, int n);

} // namespace audioproc
