// A test-only stream sender: encodes a CIF moving pattern (its frame number
// drawn as a row of 16 blocks that survive coding) and a chirp, cuts the
// frames with the library's cutting routine and sends them through a
// stream-server link, as a sharing participant would.
#pragma once

#include <cstdint>
#include <vector>

#include "NetManager.h"
#include "StreamCodec.h"

class CLog;

namespace sharedouble {

class StreamTestSender : public CNetOwner {
 public:
  static constexpr int kWidth = 352, kHeight = 288;
  static constexpr int kBlock = 16;  // a bit of the frame number: 16 x 16 pixels
  static constexpr int kBits = 16;
  static constexpr int kSampleRate = 44100, kChannels = 2;

  StreamTestSender(CLog* pLog, BYTE mediaId);
  ~StreamTestSender();

  // Opens the encoders; false when one does not open.
  bool Open(bool audio, bool video);
  CNetManager& Net() { return m_net; }
  // Messages sent so far.
  int Sent() const { return m_nSent; }
  // The stream header of the open encoders.
  std::vector<BYTE> Header() const;
  bool SendHeader();
  // Encodes picture n (sender time t ms) and sends it; false when nothing
  // was sent. Sets *pKey to whether it went as a key frame.
  bool SendVideo(int n, DWORD t, bool* pKey = nullptr);
  // Encodes `ms` milliseconds of the chirp from sample `first` and sends
  // what the encoder gives out (at time t).
  bool SendAudio(int64_t first, int ms, DWORD t);
  // The same frames, head and coded data, not sent (empty when the encoder
  // gave nothing): for feeding a player directly.
  std::vector<BYTE> VideoFrame(int n, DWORD t, bool* pKey = nullptr);
  std::vector<BYTE> AudioFrame(int64_t first, int ms, DWORD t);

  // The I420 source picture n, and the 24-bit bottom-up RGB one (for
  // comparing with what a receiver draws).
  static std::vector<BYTE> Picture(int n);
  // The number read back from a picture's blocks, given a brightness
  // reader (x, y -> 0..255); -1 when a block is unclear.
  template <typename Luma>
  static int ReadNumber(Luma luma) {
    int v = 0;
    for (int b = 0; b < kBits; ++b) {
      const int y = luma(kBlock + b * kBlock + kBlock / 2, kBlock + kBlock / 2);
      if (y > 96 && y < 160) return -1;
      v |= (y >= 160 ? 1 : 0) << b;
    }
    return v;
  }
  // Sample i of the chirp (one channel).
  static int16_t Chirp(int64_t i);

  // CNetOwner
  BOOL SendStreamHeader() override { return SendHeader(); }
  BOOL OnMediaData(int, const BYTE*, int) override { return FALSE; }

 private:
  bool SendFrame(std::vector<BYTE>& buf, int len);
  bool SendBytes(const std::vector<BYTE>& frame);
  static int Piece(void* ctx, BYTE kind, const BYTE* p, int n, BOOL first, BOOL last);

  BYTE m_bMediaId;
  CNetManager m_net;
  CStreamEncoder m_enc;
  bool m_bAudio = false, m_bVideo = false;
  int m_nSent = 0;
  BYTE m_bFrameNo = 0, m_bKeyNum = 0, m_bInGroup = 0, m_bAudioSeq = 0;
};

}  // namespace sharedouble
