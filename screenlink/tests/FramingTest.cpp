// The stream framing: cutting frames into pieces, putting them together
// again, and refusing headers and frames whose lengths do not add up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrmMaker.h"
#include "Log.h"
#include "MemAllocator.h"
#include "XEFormat.h"
#include "platform_test.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Piece {
  BYTE kind;
  Bytes bytes;
  BOOL first, last;
};

int Collect(void* ctx, BYTE kind, const BYTE* p, int len, BOOL first, BOOL last) {
  static_cast<std::vector<Piece>*>(ctx)->push_back({kind, Bytes(p, p + len), first, last});
  return 0;
}

// A video frame of n bytes in a buffer with 32 bytes free in front.
struct FrameBuf {
  Bytes buf;
  explicit FrameBuf(int n) : buf(size_t(32 + n)) {
    for (int i = 0; i < n; ++i) buf[size_t(32 + i)] = BYTE(i * 7 + i / 251);
    if (n) buf[32] = XE_KIND_VIDEO_KEY;
  }
  BYTE* frame() { return buf.data() + 32; }
  Bytes copy() const { return Bytes(buf.begin() + 32, buf.end()); }
};

std::vector<Piece> Cut(FrameBuf& f, int S, BYTE frameNo, BOOL* ok = nullptr) {
  std::vector<Piece> pieces;
  BOOL r = XECutFrame(f.frame(), int(f.buf.size()) - 32, S, frameNo, Collect, &pieces);
  if (ok) *ok = r;
  return pieces;
}

TEST(XECutFrame, PieceSizes) {
  struct Case {
    int len, S;
    std::vector<int> sizes;  // empty: refused
  } cases[] = {
      {3944, 4000, {3950}},
      {3945, 4000, {3944, 11}},
      {10000, 4000, {3944, 3946, 2124}},
      {1, 64, {7}},
      {9, 64, {8, 11}},  // 2 frame bytes, then 7
      {0, 4000, {}},
      {65536, 10287, {}},
      {100, 63, {}},
      {100, 10288, {}},
      {65535, 64, {}},  // more than 255 later pieces
  };
  for (const Case& c : cases) {
    FrameBuf f(c.len);
    BOOL ok = FALSE;
    std::vector<Piece> pieces = Cut(f, c.S, 9, &ok);
    std::vector<int> sizes;
    for (const Piece& p : pieces) sizes.push_back(int(p.bytes.size()));
    EXPECT_EQ(sizes, c.sizes) << c.len << " bytes, bound " << c.S;
    EXPECT_EQ(ok, !c.sizes.empty()) << c.len;
    if (pieces.empty()) continue;
    // Heads, flags and the frame bytes in order.
    Bytes joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece& p = pieces[i];
      EXPECT_EQ(p.kind, XE_KIND_VIDEO_KEY);
      EXPECT_EQ(p.first, i == 0);
      EXPECT_EQ(p.last, i + 1 == pieces.size());
      EXPECT_EQ(p.bytes[0], 9);
      EXPECT_EQ(p.bytes[1], BYTE(i));
      EXPECT_EQ(p.bytes[2] | p.bytes[3] << 8, int(p.bytes.size()));
      size_t head = i == 0 ? 6 : 4;
      if (i == 0) {
        EXPECT_EQ(p.bytes[4] | p.bytes[5] << 8, c.len);
      }
      EXPECT_LE(int(p.bytes.size()) + 3, c.S - 47) << "a command 50 stays within the bound";
      joined.insert(joined.end(), p.bytes.begin() + long(head), p.bytes.end());
    }
    // The source buffer was overwritten by later heads; compare with a fresh copy.
    EXPECT_EQ(joined, FrameBuf(c.len).copy()) << c.len;
  }
}

// Collects delivered frames.
class FrameSink : public CXEFrmMaker {
 public:
  FrameSink(CSampleAllocator* a, CLog* log) : CXEFrmMaker(a, log) {}
  HRESULT Open(const BYTE*, int) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT OnFrame(INSSBuffer* pFrame, BYTE bFrameNo) override {
    BYTE* p = nullptr;
    DWORD n = 0;
    pFrame->GetBufferAndLength(&p, &n);
    frames.push_back(Bytes(p, p + n));
    numbers.push_back(bFrameNo);
    return S_OK;
  }
  std::vector<Bytes> frames;
  std::vector<BYTE> numbers;
};

class FrmMakerTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_CaptureOutput(TRUE); }
  void TearDown() override {
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  std::string Log() {
    std::string s = PlatformTest_TakeDebugOutput();
    return s;
  }
  CSampleAllocator alloc;
  CLog log{1, 1, nullptr, FALSE};
  FrameSink sink{&alloc, &log};
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(FrmMakerTest, PiecesInOrderAndOutOfOrder) {
  FrameBuf f(10000);
  std::vector<Piece> p = Cut(f, 4000, 42);
  ASSERT_EQ(p.size(), 3u);
  struct Case {
    const char* name;
    std::vector<int> order;
    size_t frames;
    const char* logged;  // nullptr: no rejection
  } cases[] = {
      {"in order", {0, 1, 2}, 1, nullptr},
      {"piece 1 lost", {0, 2}, 0, "OnSubPacket is failed lastSeqnum=42, LastSubSeqnum=0, curSeqNum=42, packetsize=2"},
      {"piece repeated", {0, 1, 1, 2}, 1, "LastSubSeqnum=1, curSeqNum=42, packetsize=1"},
      {"no first piece", {1, 2}, 0, "OnSubPacket is failed"},
  };
  for (const Case& c : cases) {
    sink.ResetFrame();
    sink.frames.clear();
    for (int i : c.order) EXPECT_EQ(sink.OnPacket(p[size_t(i)].bytes.data(), int(p[size_t(i)].bytes.size())), 0);
    std::string logged = Log();
    ASSERT_EQ(sink.frames.size(), c.frames) << c.name;
    if (c.frames) {
      EXPECT_EQ(sink.frames[0], FrameBuf(10000).copy()) << c.name;
      EXPECT_EQ(sink.numbers[0], 42);
    }
    if (c.logged)
      EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
    else
      EXPECT_EQ(logged.find("failed"), std::string::npos) << c.name << ": " << logged;
  }
  EXPECT_EQ(alloc.InUseCount(), 0u) << "no buffer kept after delivery or drop";
}

TEST_F(FrmMakerTest, InterleavedFramesAndShapesOfPayload) {
  FrameBuf a(5000), b(5000), one(100), two(200);
  std::vector<Piece> pa = Cut(a, 4000, 1), pb = Cut(b, 4000, 2), p1 = Cut(one, 4000, 3), p2 = Cut(two, 4000, 4);
  // Frame 2 starts before frame 1 ends: the unfinished frame 1 is dropped and
  // its later piece rejected for its frame number.
  for (const Bytes* piece : {&pa[0].bytes, &pb[0].bytes, &pa[1].bytes, &pb[1].bytes})
    sink.OnPacket(piece->data(), int(piece->size()));
  ASSERT_EQ(sink.numbers, std::vector<BYTE>{2});
  EXPECT_NE(Log().find("lastSeqnum=2, LastSubSeqnum=0, curSeqNum=1, packetsize=1"), std::string::npos);

  // Two whole one-piece frames in one payload come out both, in order.
  sink.numbers.clear();
  Bytes both = Join({p1[0].bytes, p2[0].bytes});
  sink.OnPacket(both.data(), int(both.size()));
  EXPECT_EQ(sink.numbers, (std::vector<BYTE>{3, 4}));

  // A length field of 0, a length past the payload and a truncated head end
  // the walk; what came before still counts.
  struct Case {
    const char* name;
    Bytes payload;
    std::vector<BYTE> numbers;
  } cases[] = {
      {"zero length", Join({p1[0].bytes, Bytes{5, 0, 0, 0, 9, 9}}), {3}},
      {"length past the end", Join({p1[0].bytes, Bytes{5, 0, 50, 0, 9, 0, 1}}), {3}},
      {"head cut short", Join({p1[0].bytes, Bytes{5, 0, 6, 0, 1}}), {3}},
      {"three bytes", Bytes{5, 0, 6}, {}},
      {"later head shorter than 4", Bytes{5, 1, 3, 0}, {}},
  };
  for (Case& c : cases) {
    sink.numbers.clear();
    EXPECT_EQ(sink.OnPacket(c.payload.data(), int(c.payload.size())), 0) << c.name;
    EXPECT_EQ(sink.numbers, c.numbers) << c.name;
  }
  EXPECT_EQ(sink.OnPacket(nullptr, 5), E_INVALIDARG);
  EXPECT_EQ(sink.OnPacket(both.data(), 0), E_INVALIDARG);
}

TEST_F(FrmMakerTest, FirstPiecesThatGetNoFrame) {
  struct Case {
    const char* name;
    Bytes piece;
    const char* logged;
  } cases[] = {
      {"frame length 0", {1, 0, 6, 0, 0, 0}, "CXEFrmMaker::AllocBuffer Failed error="},
      {"more bytes than the frame", {1, 0, 9, 0, 2, 0, 0xAA, 1, 2}, "exceeds frame"},
  };
  for (Case& c : cases) {
    sink.OnPacket(c.piece.data(), int(c.piece.size()));
    EXPECT_TRUE(sink.frames.empty()) << c.name;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
    // And a later piece finds no frame to add to.
    Bytes later{1, 1, 5, 0, 7};
    sink.OnPacket(later.data(), int(later.size()));
    EXPECT_TRUE(sink.frames.empty()) << c.name;
  }
  EXPECT_EQ(alloc.InUseCount(), 0u);
}

// A header from parts: flags, an audio block and a video block.
Bytes Header(BYTE flags, const Bytes& audio, const Bytes& video) {
  Bytes h{flags, BYTE(audio.size()), BYTE(video.size())};
  h.insert(h.end(), audio.begin(), audio.end());
  h.insert(h.end(), video.begin(), video.end());
  return h;
}

Bytes AudioBlock(WORD cbSize, int extra) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_WMAUDIO2;
  w.nChannels = 2;
  w.nSamplesPerSec = 44100;
  w.cbSize = cbSize;
  Bytes b{2, BYTE(18 + extra)};
  const BYTE* p = reinterpret_cast<const BYTE*>(&w);
  b.insert(b.end(), p, p + 18);
  b.resize(b.size() + size_t(extra));
  return b;
}

Bytes VideoBlock(LONG w, LONG h, DWORD biSize = 40, int priv = 4) {
  VIDEOINFOHEADER v{};
  v.bmiHeader.biSize = biSize;
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = h;
  Bytes b{12, BYTE(88 + priv)};
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  b.insert(b.end(), p, p + 88);
  b.resize(b.size() + size_t(priv));
  return b;
}

TEST(XEParseStreamHeader, AcceptsOnlyWhatAddsUp) {
  const Bytes a = AudioBlock(10, 10), v = VideoBlock(352, 288);
  struct Case {
    const char* name;
    Bytes h;
    bool ok, audio, video;
  } cases[] = {
      {"audio and video", Header(1 << 2 | 3, a, v), true, true, true},
      {"video only", Header(5 << 2 | 2, {}, v), true, false, true},
      {"audio only", Header(1, a, {}), true, true, false},
      {"audio flagged, length 0", Header(3, {}, v), true, false, true},
      {"top-down picture", Header(2, {}, VideoBlock(352, -288)), true, false, true},
      {"4096 square", Header(2, {}, VideoBlock(4096, 4096)), true, false, true},
      {"one byte longer",
       [&] {
         Bytes h = Header(3, a, v);
         h.push_back(0);
         return h;
       }(),
       false, false, false},
      {"one byte short",
       [&] {
         Bytes h = Header(3, a, v);
         h.pop_back();
         return h;
       }(),
       false, false, false},
      {"two bytes", Bytes{3, 0}, false, false, false},
      // A block of one byte ends before its length byte (found by the
      // stream fuzz target: the length was read past the header).
      {"audio block of one byte", Header(1, Bytes{2}, {}), false, false, false},
      {"video block of one byte", Header(2, {}, Bytes{12}), false, false, false},
      {"cbSize past the block", Header(1, AudioBlock(11, 10), {}), false, false, false},
      {"short WAVEFORMATEX", Header(1, Bytes{2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}), false, false,
       false},
      {"audio n disagrees",
       [&] {
         Bytes b = a;
         b[1]--;
         b.pop_back();
         return Header(1, b, {});
       }(),
       false, false, false},
      {"VIDEOINFOHEADER short", Header(2, {}, Bytes(80, 0)), false, false, false},
      {"bitmap header past the block", Header(2, {}, VideoBlock(352, 288, 45, 4)), false, false, false},
      {"bitmap header too small", Header(2, {}, VideoBlock(352, 288, 39, 4)), false, false, false},
      {"width 0", Header(2, {}, VideoBlock(0, 288)), false, false, false},
      {"width 4097", Header(2, {}, VideoBlock(4097, 288)), false, false, false},
      {"height -4097", Header(2, {}, VideoBlock(352, -4097)), false, false, false},
      {"height min", Header(2, {}, VideoBlock(352, LONG(0x80000000))), false, false, false},
  };
  for (const Case& c : cases) {
    XE_HEADER_INFO info;
    EXPECT_EQ(bool(XEParseStreamHeader(c.h.data(), int(c.h.size()), &info)), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(info.bAudio, c.audio) << c.name;
    EXPECT_EQ(info.bVideo, c.video) << c.name;
    EXPECT_EQ(info.bMediaId, c.h[0] >> 2) << c.name;
    if (info.bVideo) {
      EXPECT_EQ(info.bVideoCodec, 12);
      EXPECT_EQ(info.nVideoFormatLen, 92);
      EXPECT_GE(info.lWidth, 1);
    }
    if (info.bAudio) {
      EXPECT_EQ(info.nAudioFormatLen, 28);
      const DWORD rate = info.pWfx->nSamplesPerSec;  // a packed field: compared as a copy
      EXPECT_EQ(rate, 44100u);
    }
  }
}

TEST(XEReadFrame, HeadsAndShortFrames) {
  Bytes audio{0xAA, 5 << 2, 17, 0x10, 0x27, 0, 0, 46, 0, 0, 0, 1, 2, 3};
  XE_AUDIO_FRAME af;
  ASSERT_TRUE(XEReadAudioFrame(audio.data(), int(audio.size()), &af));
  EXPECT_EQ(af.bMediaId, 5);
  EXPECT_EQ(af.bSeq, 17);
  EXPECT_EQ(af.dwTime, 10000u);
  EXPECT_EQ(af.dwDuration, 46u);
  EXPECT_EQ(af.nData, 3);
  EXPECT_TRUE(XEReadAudioFrame(audio.data(), 11, &af));
  EXPECT_EQ(af.nData, 0);
  EXPECT_FALSE(XEReadAudioFrame(audio.data(), 10, &af));

  Bytes video{0xAC, 6 << 2 | 1, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9};
  XE_VIDEO_FRAME vf;
  ASSERT_TRUE(XEReadVideoFrame(video.data(), int(video.size()), &vf));
  EXPECT_EQ(vf.bMediaId, 6);
  EXPECT_EQ(vf.bKeyFlag, 1);
  EXPECT_EQ(vf.bKeyNum, 7);
  EXPECT_EQ(vf.dwTime, 0xFFFFFFFFu);
  EXPECT_EQ(vf.nData, 1);
  EXPECT_FALSE(XEReadVideoFrame(video.data(), 7, &vf));
  EXPECT_FALSE(XEReadVideoFrame(audio.data(), int(audio.size()), &vf)) << "kind";
  EXPECT_FALSE(XEReadAudioFrame(video.data(), int(video.size()), &af)) << "kind";
}

TEST(XETime, ComparedAcrossTheWrap) {
  struct Case {
    DWORD a, b;
    LONG diff;
  } cases[] = {
      {100, 50, 50},
      {50, 100, -50},
      {5, 0xFFFFFFF0u, 21},  // a sender clock that wrapped
      {0xFFFFFFF0u, 5, -21},
      {150, 0, 150},  // a clock starting below 200 ms
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XETimeDiff(c.a, c.b), c.diff) << c.a << " " << c.b;
    EXPECT_EQ(XETimeBefore(c.a, c.b), c.diff < 0);
  }
}

}  // namespace
