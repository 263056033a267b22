// Global memory blocks: fixed and moveable handles, lock counts, resizing,
// and stale handles that fail instead of being used.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"

namespace {

TEST(GlobalMem, FixedAndMoveableBlocks) {
  struct Case {
    UINT flags;
    bool handleIsPointer;
  } cases[] = {{GMEM_FIXED, true}, {GPTR, true}, {GMEM_MOVEABLE, false}, {GHND, false}};
  for (auto& c : cases) {
    HGLOBAL h = GlobalAlloc(c.flags, 16);
    ASSERT_TRUE(h) << c.flags;
    EXPECT_EQ(GlobalSize(h), 16u);
    char* p = (char*)GlobalLock(h);
    ASSERT_TRUE(p);
    EXPECT_EQ(p == (char*)h, c.handleIsPointer) << c.flags;
    EXPECT_EQ(GlobalHandle(p), h);
    if (c.flags & GMEM_ZEROINIT) {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    }
    strcpy(p, "fifteen chars..");
    if (!c.handleIsPointer) {
      EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
      EXPECT_EQ(GlobalLock(h), p);
      EXPECT_TRUE(GlobalUnlock(h));   // still locked once
      EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
      EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
      EXPECT_FALSE(GlobalUnlock(h));
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
      // A moveable block may grow in place of its handle.
      HGLOBAL g = GlobalReAlloc(h, 64, 0);
      EXPECT_EQ(g, h);
      EXPECT_EQ(GlobalSize(g), 64u);
      EXPECT_STREQ((char*)GlobalLock(g), "fifteen chars..");
      GlobalUnlock(g);
    } else {
      EXPECT_EQ(GlobalReAlloc(h, 64, 0), nullptr);  // a fixed block may not move unless allowed
      HGLOBAL g = GlobalReAlloc(h, 64, GMEM_MOVEABLE);
      ASSERT_TRUE(g);
      EXPECT_STREQ((char*)g, "fifteen chars..");
      h = g;
    }
    EXPECT_EQ(GlobalFree(h), nullptr);
    // Freed: every call fails and says why.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
  }
  // A moveable block of no bytes exists but has no memory; a fixed one has a pointer.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalFree(empty), nullptr);
  HGLOBAL fixed0 = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_TRUE(fixed0);
  EXPECT_EQ(GlobalFree(fixed0), nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)1 << 40), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
