// The slot-and-generation handle table of windows, menus and GDI objects,
// at a size small enough to fill and to wrap.
#include <gtest/gtest.h>

#include <vector>

#include "handletable.h"

namespace {

using Tiny = velmora::HandleTable<int, 2, 2>;  // slots 1-3, generations 1-3

TEST(HandleTable, StaleForeignAndFullHandlesAreRefused) {
  Tiny t;
  uintptr_t a = t.Add(std::make_unique<int>(1));
  uintptr_t b = t.Add(std::make_unique<int>(2));
  uintptr_t c = t.Add(std::make_unique<int>(3));
  // Generation 1, slot 1.
  EXPECT_EQ(a, 0x5u);
  EXPECT_EQ(t.Add(std::make_unique<int>(4)), 0u);  // full
  for (uintptr_t h : {uintptr_t(0), uintptr_t(0x4), uintptr_t(0x9), uintptr_t(0x15), b | (uintptr_t(1) << 40)})
    EXPECT_EQ(t.Find(h), nullptr) << h;
  ASSERT_NE(t.Find(b), nullptr);
  EXPECT_EQ(*t.Find(b), 2);
  std::unique_ptr<int> taken = t.Remove(b);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 2);
  EXPECT_EQ(t.Find(b), nullptr);  // stale
  EXPECT_EQ(t.Remove(b), nullptr);
  uintptr_t b2 = t.Add(std::make_unique<int>(5));
  EXPECT_EQ(b2 & 3, b & 3);  // the same slot, a new generation
  EXPECT_NE(b2, b);
  std::vector<int> live;
  t.ForEach([&](int* v) { live.push_back(*v); });
  EXPECT_EQ(live, (std::vector<int>{1, 5, 3}));
  EXPECT_NE(t.Find(a), nullptr);
  EXPECT_NE(t.Find(c), nullptr);
}

TEST(HandleTable, FreedSlotsComeBackOldestFirstAndGenerationsSkipZero) {
  Tiny t;
  uintptr_t h[3];
  for (auto& x : h) x = t.Add(std::make_unique<int>(0));
  t.Remove(h[2]);
  t.Remove(h[0]);
  EXPECT_EQ(t.Add(std::make_unique<int>(0)) & 3, h[2] & 3);
  EXPECT_EQ(t.Add(std::make_unique<int>(0)) & 3, h[0] & 3);
  // One slot through every generation: 1, 2, 3, then 1 again (never 0).
  std::vector<uintptr_t> gens;
  uintptr_t x = h[1];
  for (int i = 0; i < 4; ++i) {
    gens.push_back(x >> 2);
    t.Remove(x);
    x = t.Add(std::make_unique<int>(i));
  }
  EXPECT_EQ(gens, (std::vector<uintptr_t>{1, 2, 3, 1}));
}

}  // namespace
