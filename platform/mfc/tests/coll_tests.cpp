// Collections: arrays, lists with POSITION iteration (removal while
// iterating, as the programs do it) and maps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "afxcoll.h"

namespace {
std::string Join(const CPtrList& l) {
  std::string s;
  for (POSITION pos = l.GetHeadPosition(); pos;) s += std::to_string((int)(INT_PTR)l.GetNext(pos));
  return s;
}
void* P(int i) { return (void*)(INT_PTR)i; }

TEST(Collections, ListInsertAndRemoveDuringIteration) {
  CPtrList l(10);
  for (int i = 1; i <= 6; ++i) l.AddTail(P(i));
  // Remove the even ones while walking: keep the position of the next one.
  for (POSITION pos = l.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    if ((INT_PTR)l.GetNext(pos) % 2 == 0) l.RemoveAt(cur);
  }
  EXPECT_EQ(Join(l), "135");
  POSITION p3 = l.Find(P(3));
  ASSERT_NE(p3, nullptr);
  l.InsertBefore(p3, P(2));
  l.InsertAfter(p3, P(4));
  l.InsertBefore(NULL, P(0));
  l.InsertAfter(NULL, P(9));
  l.AddHead(P(8));
  EXPECT_EQ(Join(l), "80123459");
  EXPECT_EQ(l.GetCount(), 8);
  EXPECT_EQ(l.RemoveHead(), P(8));
  EXPECT_EQ(l.RemoveTail(), P(9));
  EXPECT_EQ(l.GetAt(l.FindIndex(2)), P(2));
  EXPECT_EQ(l.FindIndex(99), nullptr);
  std::string back;
  for (POSITION pos = l.GetTailPosition(); pos;) back += std::to_string((int)(INT_PTR)l.GetPrev(pos));
  EXPECT_EQ(back, "543210");
  l.RemoveAll();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
}

TEST(Collections, Arrays) {
  CDWordArray a;
  a.SetSize(0, 16);
  for (DWORD i = 0; i < 5; ++i) a.Add(i * 10);
  a.InsertAt(1, 5, 2);
  a.RemoveAt(4, 1);
  a.SetAtGrow(8, 99);
  std::string s;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) s += std::to_string(a[i]) + ",";
  EXPECT_EQ(s, "0,5,5,10,30,40,0,0,99,");
  EXPECT_EQ(a.GetUpperBound(), 8);
  a.RemoveAt(7, 100);
  EXPECT_EQ(a.GetSize(), 7);

  CStringArray sa;
  sa.Add("b");
  sa.Add(CString("c"));
  sa.InsertAt(0, "a");
  sa.InsertAt(0, sa[2]);  // an element of the array itself
  EXPECT_STREQ(sa[0], "c");
  EXPECT_STREQ(sa[3], "c");
  CStringArray copy;
  copy.Copy(sa);
  copy.Append(copy);
  EXPECT_EQ(copy.GetSize(), 8);

  CByteArray ba;
  ba.SetSize(3);
  EXPECT_EQ(ba[2], 0);
  CPtrArray pa;
  pa.Add(P(1));
  EXPECT_EQ(pa.GetAt(0), P(1));
}

TEST(Collections, MapsWithRemovalWhileIterating) {
  CMapStringToPtr m;
  m.InitHashTable(7);
  for (int i = 0; i < 50; ++i) m.SetAt(CString('k', 1) + std::to_string(i).c_str(), P(i));
  m["k7"] = P(700);
  EXPECT_EQ(m.GetCount(), 50);
  void* v = nullptr;
  EXPECT_TRUE(m.Lookup("k7", v));
  EXPECT_EQ(v, P(700));
  EXPECT_FALSE(m.Lookup("nope", v));
  // Remove every odd value while iterating; each key is seen once.
  std::set<std::string> seen;
  for (POSITION pos = m.GetStartPosition(); pos;) {
    CString key;
    m.GetNextAssoc(pos, key, v);
    EXPECT_TRUE(seen.insert((LPCTSTR)key).second);
    if ((INT_PTR)v % 2) m.RemoveKey(key);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(m.GetCount(), 26);  // 0,2,..,48 and k7 = 700
  EXPECT_FALSE(m.RemoveKey("k1"));

  CMapStringToString ss;
  ss["a"] = "1";
  ss.SetAt("b", "2");
  CString val;
  EXPECT_TRUE(ss.Lookup("b", val));
  EXPECT_STREQ(val, "2");

  CMapPtrToPtr pp;
  pp[P(16)] = P(1);
  pp[P(32)] = P(2);
  EXPECT_TRUE(pp.Lookup(P(32), v));
  EXPECT_EQ(v, P(2));
  CMapWordToPtr wp;
  wp[(WORD)5] = P(5);
  EXPECT_TRUE(wp.Lookup(5, v));
  EXPECT_EQ(wp.GetStartPosition() != NULL, true);
  wp.RemoveAll();
  EXPECT_EQ(wp.GetStartPosition(), nullptr);

  CMap<int, int, CString, LPCTSTR> typed;
  typed[3] = "three";
  EXPECT_TRUE(typed.Lookup(3, val));
  EXPECT_STREQ(val, "three");
}

TEST(Collections, TypedPointerWrappers) {
  CTypedPtrList<CPtrList, int*> l;
  int a = 1, b = 2;
  l.AddTail(&a);
  l.AddTail(&b);
  int sum = 0;
  for (POSITION pos = l.GetHeadPosition(); pos;) sum += *l.GetNext(pos);
  EXPECT_EQ(sum, 3);
  CTypedPtrMap<CMapStringToPtr, CString, int*> m;
  m.SetAt("a", &a);
  int* p = nullptr;
  EXPECT_TRUE(m.Lookup("a", p));
  EXPECT_EQ(p, &a);
  POSITION pos = m.GetStartPosition();
  CString k;
  m.GetNextAssoc(pos, k, p);
  EXPECT_STREQ(k, "a");
}
}  // namespace
