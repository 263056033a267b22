// The coding of screen pieces: exact round trips, the RGB332 table, what a
// change sends, piece sizes, the refresh flag, and pieces that must be
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ScreenCodec.h"

using namespace deskshare;

namespace {

struct Piece {
  uint32_t flags;
  std::vector<uint8_t> data;
};

std::vector<Piece> Encode(ScreenEncoder& enc, const std::vector<uint32_t>& px, int w, int h, bool full) {
  std::vector<Piece> out;
  enc.Encode(px.data(), w, h, full, [&](uint32_t f, const uint8_t* d, size_t n) {
    out.push_back({f, std::vector<uint8_t>(d, d + n)});
  });
  return out;
}

std::vector<uint32_t> Noise(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * h);
  for (auto& p : px) p = rng() & 0xFFFFFF;
  return px;
}

std::vector<uint32_t> Gradient(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[size_t(y) * w + x] = uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255);
  return px;
}

// Compresses well: a changed tile fits one piece.
std::vector<uint32_t> Stripes(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[size_t(y) * w + x] = ((y / 8 + x / 16) & 1) ? 0x336699 : 0xCCCCCC;
  return px;
}

unsigned U16(const std::vector<uint8_t>& d, size_t at) { return d[at] | (d[at + 1] << 8); }

}  // namespace

TEST(ScreenCodec, TrueColourRoundTripsExactlyInBoundedPieces) {
  struct Case {
    int w, h;
    bool noise;
  } cases[] = {{1, 1, true}, {65, 63, true}, {300, 200, true}, {300, 200, false}, {1920, 1080, true}, {8192, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.noise ? " noise" : " gradient"));
    const auto px = c.noise ? Noise(c.w, c.h, 7) : Gradient(c.w, c.h);
    ScreenEncoder enc;
    ScreenDecoder dec;
    auto pieces = Encode(enc, px, c.w, c.h, true);
    ASSERT_FALSE(pieces.empty());
    for (const Piece& p : pieces) {
      EXPECT_LE(p.data.size(), kMaxPiece);
      std::string why;
      EXPECT_TRUE(dec.Apply(p.flags, p.data.data(), p.data.size(), &why)) << why;
    }
    ASSERT_EQ(dec.Width(), c.w);
    ASSERT_EQ(dec.Height(), c.h);
    EXPECT_TRUE(dec.Pixels() == px);
  }
}

TEST(ScreenCodec, Rgb332Table) {
  struct Case {
    uint32_t rgb;
    uint8_t code;
    uint32_t shown;
  } cases[] = {
      {0x000000, 0x00, 0x000000}, {0xFFFFFF, 0xFF, 0xFFFFFF}, {0xFF0000, 0xE0, 0xFF0000}, {0x00FF00, 0x1C, 0x00FF00},
      {0x0000FF, 0x03, 0x0000FF}, {0x808080, 0x92, 0x9191AA}, {0x1F3F7F, 0x05, 0x002455}, {0xE0E0C0, 0xFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
    EXPECT_EQ(ToRgb332(c.rgb), c.code);
    EXPECT_EQ(FromRgb332(c.code), c.shown);
  }
  // Through the coder: every pixel arrives as its RGB332 colour.
  const auto px = Noise(130, 70, 3);
  ScreenEncoder enc;
  enc.SetTrueColour(false);
  ScreenDecoder dec;
  for (const Piece& p : Encode(enc, px, 130, 70, true)) {
    EXPECT_EQ(p.data[0], 0);
    ASSERT_TRUE(dec.Apply(p.flags, p.data.data(), p.data.size()));
  }
  for (size_t i = 0; i < px.size(); i++) ASSERT_EQ(dec.Pixels()[i], FromRgb332(ToRgb332(px[i]))) << i;
}

TEST(ScreenCodec, OneChangedPixelSendsItsTileOnly) {
  const int w = 300, h = 200;
  struct Case {
    int x, y, tx, ty, tw, th;
  } cases[] = {{0, 0, 0, 0, 64, 64}, {130, 70, 128, 64, 64, 64}, {299, 199, 256, 192, 44, 8}, {63, 64, 0, 64, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    auto px = Gradient(w, h);
    ScreenEncoder enc;
    ScreenDecoder dec;
    for (const Piece& p : Encode(enc, px, w, h, true)) ASSERT_TRUE(dec.Apply(p.flags, p.data.data(), p.data.size()));
    EXPECT_TRUE(Encode(enc, px, w, h, false).empty()) << "an unchanged screen sends nothing";
    px[size_t(c.y) * w + c.x] ^= 0x010203;
    auto pieces = Encode(enc, px, w, h, false);
    // The tile, whole, perhaps as bands of rows when it does not fit
    // one piece; nothing else.
    ASSERT_FALSE(pieces.empty());
    long area = 0;
    for (const Piece& p : pieces) {
      const auto& d = p.data;
      EXPECT_EQ(p.flags, 0u);
      size_t at = kPieceHeader;
      for (unsigned i = 0; i < U16(d, 8); i++, at += kTileHeader + U16(d, at + 8)) {
        const int x = int(U16(d, at)), y = int(U16(d, at + 2)), tw = int(U16(d, at + 4)), th = int(U16(d, at + 6));
        EXPECT_TRUE(x >= c.tx && y >= c.ty && x + tw <= c.tx + c.tw && y + th <= c.ty + c.th);
        area += long(tw) * th;
      }
      ASSERT_TRUE(dec.Apply(p.flags, d.data(), d.size()));
    }
    EXPECT_EQ(area, long(c.tw) * c.th);
    EXPECT_TRUE(dec.Pixels() == px);
  }
}

TEST(ScreenCodec, RefreshFlagOnTheFirstPieceOfEachRefreshOnly) {
  const int w = 640, h = 480;
  auto px = Noise(w, h, 11);
  ScreenEncoder enc;
  auto flags = [](const std::vector<Piece>& ps) {
    std::vector<uint32_t> f;
    for (auto& p : ps) f.push_back(p.flags);
    return f;
  };
  auto first = Encode(enc, px, w, h, false);  // nothing before: whole
  ASSERT_GT(first.size(), 2u);
  std::vector<uint32_t> want(first.size(), 0);
  want[0] = kFlagRefresh;
  EXPECT_EQ(flags(first), want);
  for (int i = 0; i < 5000; i++) px[size_t(i) * 61 % px.size()] ^= 0xFFFFFF;
  auto delta = Encode(enc, px, w, h, false);
  ASSERT_GT(delta.size(), 1u);
  EXPECT_EQ(flags(delta), std::vector<uint32_t>(delta.size(), 0));
  auto again = Encode(enc, px, w, h, true);
  want.assign(again.size(), 0);
  want[0] = kFlagRefresh;
  EXPECT_EQ(flags(again), want);
  // A new size or colour depth is a refresh of its own.
  EXPECT_EQ(Encode(enc, Noise(320, 240, 1), 320, 240, false).at(0).flags, kFlagRefresh);
  enc.SetTrueColour(false);
  EXPECT_EQ(Encode(enc, Noise(320, 240, 1), 320, 240, false).at(0).flags, kFlagRefresh);
}

TEST(ScreenCodec, MissedPieceWaitsForTheNextRefresh) {
  const int w = 256, h = 128;
  auto px = Stripes(w, h);
  ScreenEncoder enc;
  ScreenDecoder dec;
  auto full = Encode(enc, px, w, h, true);
  // Deltas before any refresh draw nothing.
  px[5] = 1;
  auto d1 = Encode(enc, px, w, h, false);
  ASSERT_EQ(d1.size(), 1u);
  EXPECT_FALSE(dec.Apply(d1[0].flags, d1[0].data.data(), d1[0].data.size()));
  EXPECT_FALSE(dec.HasPicture());
  ScreenDecoder dec2;
  for (auto& p : full) ASSERT_TRUE(dec2.Apply(p.flags, p.data.data(), p.data.size()));
  // d1 is missed; the next delta is refused, and so is everything up to a refresh.
  px[200] = 2;
  auto d2 = Encode(enc, px, w, h, false);
  const auto before = dec2.Pixels();
  EXPECT_FALSE(dec2.Apply(d2[0].flags, d2[0].data.data(), d2[0].data.size()));
  EXPECT_TRUE(dec2.Pixels() == before);
  auto r = Encode(enc, px, w, h, true);
  for (auto& p : r) ASSERT_TRUE(dec2.Apply(p.flags, p.data.data(), p.data.size()));
  EXPECT_TRUE(dec2.Pixels() == px);
}

TEST(ScreenCodec, MalformedPiecesAreDroppedWithThePictureKept) {
  const int w = 200, h = 100;
  auto px = Stripes(w, h);
  ScreenEncoder enc;
  ScreenDecoder dec;
  for (auto& p : Encode(enc, px, w, h, true)) ASSERT_TRUE(dec.Apply(p.flags, p.data.data(), p.data.size()));
  px[10] ^= 0xFFFFFF;
  auto delta = Encode(enc, px, w, h, false);
  ASSERT_EQ(delta.size(), 1u);
  const std::vector<uint8_t> good = delta[0].data;  // one tile at 10
  auto set16 = [](std::vector<uint8_t>& d, size_t at, unsigned v) {
    d[at] = uint8_t(v);
    d[at + 1] = uint8_t(v >> 8);
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    uint32_t flags;
  } cases[] = {
      {"empty", [](auto& d) { d.clear(); }, 0},
      {"header cut", [](auto& d) { d.resize(9); }, 0},
      {"last byte cut", [](auto& d) { d.pop_back(); }, 0},
      {"a byte too many", [](auto& d) { d.push_back(0); }, 0},
      {"over 8,294 bytes", [](auto& d) { d.resize(kMaxPiece + 1); }, 0},
      {"mode 2", [](auto& d) { d[0] = 2; }, 0},
      {"count one more", [&](auto& d) { set16(d, 8, 2); }, 0},
      {"count 0 with a tile", [&](auto& d) { set16(d, 8, 0); }, 0},
      {"screen width 0", [&](auto& d) { set16(d, 4, 0); }, kFlagRefresh},
      {"screen width 8193", [&](auto& d) { set16(d, 4, 8193); }, kFlagRefresh},
      {"screen of 8192 x 8192, more pixels than an 8K screen's",
       [&](auto& d) {
         set16(d, 4, 8192);
         set16(d, 6, 8192);
       },
       kFlagRefresh},
      {"other size without refresh", [&](auto& d) { set16(d, 4, 199); }, 0},
      {"tile past the right edge", [&](auto& d) { set16(d, 10, 150); }, 0},
      {"tile past the bottom",
       [&](auto& d) {
         set16(d, 12, 64);
         set16(d, 16, 64);
       },
       0},
      {"tile width 0", [&](auto& d) { set16(d, 14, 0); }, 0},
      {"tile width 65", [&](auto& d) { set16(d, 14, 65); }, 0},
      {"data longer than the piece", [&](auto& d) { set16(d, 18, unsigned(d.size())); }, 0},
      {"data length 0", [&](auto& d) { set16(d, 18, 0); }, 0},
      {"unpacks to more than the tile", [&](auto& d) { set16(d, 16, 32); }, 0},
      {"unpacks to less than the tile",
       [&](auto& d) {
         set16(d, 14, 63);
         set16(d, 16, 64);
       },
       0},
      {"corrupt zlib",
       [](auto& d) {
         for (size_t i = 20; i < d.size(); i++) d[i] ^= 0x5A;
       },
       0},
      {"sequence gap", [&](auto& d) { set16(d, 2, U16(d, 2) + 1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.change(bad);
    ScreenDecoder copy = dec;
    const auto before = copy.Pixels();
    std::string why;
    EXPECT_FALSE(copy.Apply(c.flags, bad.data(), bad.size(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(copy.Pixels() == before);
  }
  std::string why;
  EXPECT_TRUE(dec.Apply(0, good.data(), good.size(), &why)) << why;
  EXPECT_TRUE(dec.Pixels() == px);
}
