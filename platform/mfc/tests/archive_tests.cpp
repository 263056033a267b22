// CArchive: the object tags byte for byte against a hand-made fixture, both
// ways, and hostile archives failing with CArchiveException.
#include <gtest/gtest.h>

#include <vector>

#include "archive_shapes.h"

namespace {
typedef std::vector<BYTE> Bytes;

void Add(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back((BYTE)x);
}
void AddText(Bytes& b, const char* s) {
  while (*s) b.push_back((BYTE)*s++);
}
void AddWord(Bytes& b, WORD w) { Add(b, {w & 0xFF, w >> 8}); }
void AddDword(Bytes& b, DWORD d) { Add(b, {(int)(d & 0xFF), (int)(d >> 8 & 0xFF), (int)(d >> 16 & 0xFF), (int)(d >> 24)}); }

// The whole file; leaves the position at the start.
Bytes Contents(CMemFile& f) {
  Bytes out((size_t)f.GetLength());
  f.SeekToBegin();
  f.Read(out.data(), (UINT)out.size());
  f.SeekToBegin();
  return out;
}

Bytes Store(CObject& root) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    root.Serialize(ar);
    ar.Close();
  }
  return Contents(f);
}

// Loads bytes into root; returns the exception cause, or -1 when it loads.
int Load(const Bytes& bytes, CObject& root) {
  CMemFile f(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
  int cause = -1;
  TRY {
    CArchive ar(&f, CArchive::load);
    root.Serialize(ar);
  }
  CATCH(CArchiveException, e) { cause = e->m_cause; }
  END_CATCH
  return cause;
}

// The list [pt1, line1, pt2, pt1, NULL, box1 -> pt2, line1] as the tag rules
// write it: the counter gives class CPt 1, pt1 2, CLine 3, line1 4, pt2 5,
// CBox 6, box1 7.
Bytes SmallFixture() {
  Bytes b;
  Add(b, {7, 0});                                         // count
  Add(b, {0xFF, 0xFF, 1, 0, 3, 0}); AddText(b, "CPt");    // new class, schema 1
  Add(b, {0x11, 0x11});                                   // pt1.x
  Add(b, {0xFF, 0xFF, 2, 0, 5, 0}); AddText(b, "CLine");  // new class, schema 2
  Add(b, {2, 'a', 'b'});                                  // line1.name
  Add(b, {0x01, 0x80});                                   // class 1 again
  Add(b, {0x22, 0x22});                                   // pt2.x
  Add(b, {2, 0});                                         // object 2 again (pt1)
  Add(b, {0, 0});                                         // null
  Add(b, {0xFF, 0xFF, 3, 0, 4, 0}); AddText(b, "CBox");   // new class, schema 3
  Add(b, {0x33, 5, 0});                                   // box1.b, child = object 5
  Add(b, {4, 0});                                         // object 4 again (line1)
  return b;
}

TEST(Archive, SmallListGivesTheTagBytesAndLoadsBack) {
  CPt pt1(0x1111), pt2(0x2222);
  CLine line1("ab");
  CBox box1;
  box1.b = 0x33;
  box1.child = &pt2;
  CObList list;
  for (CObject* p : std::initializer_list<CObject*>{&pt1, &line1, &pt2, &pt1, nullptr, &box1, &line1})
    list.AddTail(p);
  EXPECT_EQ(Store(list), SmallFixture());
  list.RemoveAll();

  CObList loaded;
  ASSERT_EQ(Load(SmallFixture(), loaded), -1);
  ASSERT_EQ(loaded.GetCount(), 7);
  std::vector<CObject*> v;
  for (POSITION pos = loaded.GetHeadPosition(); pos;) v.push_back(loaded.GetNext(pos));
  ASSERT_TRUE(v[0]->IsKindOf(RUNTIME_CLASS(CPt)));
  EXPECT_EQ(((CPt*)v[0])->x, 0x1111);
  ASSERT_TRUE(v[1]->IsKindOf(RUNTIME_CLASS(CLine)));
  EXPECT_STREQ(((CLine*)v[1])->name, "ab");
  EXPECT_EQ(((CPt*)v[2])->x, 0x2222);
  EXPECT_EQ(v[3], v[0]);
  EXPECT_EQ(v[4], nullptr);
  ASSERT_TRUE(v[5]->IsKindOf(RUNTIME_CLASS(CBox)));
  EXPECT_EQ(((CBox*)v[5])->child, v[2]);
  EXPECT_EQ(v[6], v[1]);
  DeleteDistinct(loaded);
}

// More than 32,766 indexes: object and class references past 0x7FFE take
// the 0x7FFF escape and a dword (bit 31 set for a class).
TEST(Archive, BigIndexesUseTheEscapeTag) {
  const int kPoints = 32770;  // objects 2 .. 32771 after class CPt = 1
  std::vector<CPt> pts(kPoints);
  for (int i = 0; i < kPoints; ++i) pts[i].x = (WORD)i;
  CLine l1("x"), l2("y");
  CObArray arr;
  for (auto& p : pts) arr.Add(&p);
  arr.Add(&pts[32764]);  // index 32766: short reference
  arr.Add(&pts[32765]);  // index 32767 = 0x7FFF: escaped
  arr.Add(&l1);          // new class CLine = 32772, l1 = 32773
  arr.Add(&l2);          // class 32772 again: escaped class reference
  arr.Add(&l1);          // object 32773 again: escaped

  Bytes want;
  AddWord(want, (WORD)arr.GetSize());
  for (int i = 0; i < kPoints; ++i) {
    if (i == 0) {
      Add(want, {0xFF, 0xFF, 1, 0, 3, 0});
      AddText(want, "CPt");
    } else {
      AddWord(want, 0x8001);
    }
    AddWord(want, (WORD)i);
  }
  AddWord(want, 32766);
  AddWord(want, 0x7FFF);
  AddDword(want, 32767);
  Add(want, {0xFF, 0xFF, 2, 0, 5, 0});
  AddText(want, "CLine");
  Add(want, {1, 'x'});
  AddWord(want, 0x7FFF);
  AddDword(want, 0x80000000u | 32772);
  Add(want, {1, 'y'});
  AddWord(want, 0x7FFF);
  AddDword(want, 32773);
  ASSERT_EQ(Store(arr), want);

  CObArray back;
  ASSERT_EQ(Load(want, back), -1);
  ASSERT_EQ(back.GetSize(), arr.GetSize());
  EXPECT_EQ(((CPt*)back[kPoints - 1])->x, kPoints - 1);
  EXPECT_EQ(back[kPoints], back[32764]);
  EXPECT_EQ(back[kPoints + 1], back[32765]);
  EXPECT_STREQ(((CLine*)back[kPoints + 3])->name, "y");
  EXPECT_EQ(back[kPoints + 4], back[kPoints + 2]);
  CObList none;
  DeleteDistinct(none);
}

TEST(Archive, StringLengthPrefixesAndCounts) {
  struct Case {
    int len;
    Bytes prefix;
  } cases[] = {
      {0, {0}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    CMemFile f;
    CString s('q', c.len);
    {
      CArchive ar(&f, CArchive::store);
      ar << s;
    }
    Bytes got = Contents(f);
    ASSERT_EQ(got.size(), c.prefix.size() + c.len) << c.len;
    EXPECT_EQ(Bytes(got.begin(), got.begin() + c.prefix.size()), c.prefix) << c.len;
    CString back;
    CArchive ar(&f, CArchive::load);
    ar >> back;
    EXPECT_EQ(back, s) << c.len;
  }
  // UTF-16 text (0xFF 0xFFFE marker) reads as UTF-8.
  Bytes wide = {0xFF, 0xFE, 0xFF, 2, 'h', 0, 0xE9, 0};
  CMemFile f(wide.data(), (UINT)wide.size());
  CArchive ar(&f, CArchive::load);
  CString s;
  ar >> s;
  EXPECT_STREQ(s, "h\xC3\xA9");

  struct CountCase {
    DWORD n;
    Bytes bytes;
  } counts[] = {{0, {0, 0}}, {0xFFFE, {0xFE, 0xFF}}, {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}}};
  for (const CountCase& c : counts) {
    CMemFile m;
    {
      CArchive w(&m, CArchive::store);
      w.WriteCount(c.n);
    }
    EXPECT_EQ(Contents(m), c.bytes) << c.n;
    CArchive r(&m, CArchive::load);
    EXPECT_EQ(r.ReadCount(), c.n);
  }
}

TEST(Archive, FixedWidthValuesAreLittleEndian) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    ar << (BYTE)1 << (WORD)0x0203 << (DWORD)0x04050607 << (LONG)-2 << (ULONGLONG)0x08090A0B0C0D0E0FULL << 1.5f
       << 2.25;
  }
  Bytes want = {1, 3, 2, 7, 6, 5, 4, 0xFE, 0xFF, 0xFF, 0xFF, 0xF, 0xE, 0xD, 0xC, 0xB, 0xA, 9, 8,
                0, 0, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 2, 0x40};
  EXPECT_EQ(Contents(f), want);
  CArchive ar(&f, CArchive::load);
  BYTE b; WORD w; DWORD d; LONG l; ULONGLONG q; float fl; double db;
  ar >> b >> w >> d >> l >> q >> fl >> db;
  EXPECT_EQ(w, 0x0203);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(q, 0x08090A0B0C0D0E0FULL);
  EXPECT_EQ(db, 2.25);
}

TEST(Archive, HostileArchivesFailWithTheirCause) {
  auto tail = [](std::initializer_list<int> v) {
    Bytes b = {1, 0};
    Add(b, v);
    return b;
  };
  Bytes truncated = SmallFixture();
  truncated.resize(truncated.size() - 1);
  struct Case {
    const char* what;
    Bytes bytes;
    int cause;
  } cases[] = {
      {"unknown class", tail({0xFF, 0xFF, 1, 0, 4, 0, 'C', 'N', 'o', 'p'}), CArchiveException::badClass},
      {"wrong schema", tail({0xFF, 0xFF, 9, 0, 3, 0, 'C', 'P', 't', 1, 1}), CArchiveException::badSchema},
      {"class name too long", tail({0xFF, 0xFF, 1, 0, 200, 0}), CArchiveException::badClass},
      {"class not serializable", tail({0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 'C', 'F', 'i', 'l', 'e'}),
       CArchiveException::badClass},
      {"object index not yet read", tail({3, 0}), CArchiveException::badIndex},
      {"class index not yet read", tail({0x05, 0x80}), CArchiveException::badIndex},
      {"class index zero", tail({0x00, 0x80}), CArchiveException::badIndex},
      {"escaped object index out of range", tail({0xFF, 0x7F, 0x10, 0, 0, 0}), CArchiveException::badIndex},
      {"escaped class index huge", tail({0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
      {"class reference names an object",
       Bytes{2, 0, 0xFF, 0xFF, 1, 0, 3, 0, 'C', 'P', 't', 1, 1, 0x02, 0x80}, CArchiveException::badIndex},
      {"object reference names a class",
       Bytes{2, 0, 0xFF, 0xFF, 1, 0, 3, 0, 'C', 'P', 't', 1, 1, 0x01, 0x00}, CArchiveException::badIndex},
      {"truncated", truncated, CArchiveException::endOfFile},
      {"count larger than the data", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, CArchiveException::endOfFile},
      {"string length larger than the data", tail({0xFF, 0xFF, 2, 0, 5, 0, 'C', 'L', 'i', 'n', 'e', 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
       CArchiveException::endOfFile},
      {"empty", Bytes{}, CArchiveException::endOfFile},
      {"box cut after its child", tail({0xFF, 0xFF, 3, 0, 4, 0, 'C', 'B', 'o', 'x', 7, 0xFF, 0xFF, 1, 0, 3, 0, 'C',
                                        'P', 't', 1}),
       CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    CObList list;
    EXPECT_EQ(Load(c.bytes, list), c.cause) << c.what;
    DeleteDistinct(list);
  }
  // A requested class that the stored object is not of.
  Bytes b = {0xFF, 0xFF, 1, 0, 3, 0, 'C', 'P', 't', 1, 1};
  CMemFile f(b.data(), (UINT)b.size());
  CArchive ar(&f, CArchive::load);
  int cause = -1;
  try {
    CLine* p = nullptr;
    ar >> p;
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CArchiveException::badClass);
}

// A list of one box holding a box ... `depth` boxes in all, the innermost
// holding null.
Bytes NestedBoxes(int depth) {
  Bytes b = {1, 0};
  Add(b, {0xFF, 0xFF, 3, 0, 4, 0});
  AddText(b, "CBox");
  for (int i = 0; i < depth; ++i) {
    if (i > 0) Add(b, {0x01, 0x80});  // class 1 again
    b.push_back((BYTE)i);
  }
  Add(b, {0, 0});
  return b;
}

// Objects read inside objects recurse: a hostile nesting fails cleanly, with
// every half-read object freed, instead of overflowing the stack.
TEST(Archive, NestingIsBounded) {
  struct Case {
    int depth;
    int cause;
  } cases[] = {{256, -1}, {257, CArchiveException::badSchema}, {100000, CArchiveException::badSchema}};
  for (const Case& c : cases) {
    CObList list;
    EXPECT_EQ(Load(NestedBoxes(c.depth), list), c.cause) << c.depth;
    EXPECT_EQ(LiveShapes(), c.cause == -1 ? c.depth : 0) << c.depth;
    if (c.cause == -1) {
      ASSERT_EQ(list.GetCount(), 1);
      int n = 0;
      for (CObject* o = list.GetHead(); o; o = static_cast<CBox*>(o)->child) ++n;
      EXPECT_EQ(n, c.depth);
    } else {
      EXPECT_EQ(list.GetCount(), 0) << c.depth;
    }
    DeleteDistinct(list);
  }
}

TEST(Archive, SerializeClassAndSchemaAcrossTheArchive) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    ar.SerializeClass(RUNTIME_CLASS(CLine));
    ar.SerializeClass(RUNTIME_CLASS(CLine));
    CLine l("z");
    ar << &l;  // class back-reference 1, object 2
  }
  Bytes want = {0xFF, 0xFF, 2, 0, 5, 0, 'C', 'L', 'i', 'n', 'e', 0x01, 0x80, 0x01, 0x80, 1, 'z'};
  EXPECT_EQ(Contents(f), want);
  CArchive ar(&f, CArchive::load);
  ar.SerializeClass(RUNTIME_CLASS(CLine));
  EXPECT_EQ(ar.GetObjectSchema(), 2u);
  EXPECT_EQ(ar.GetObjectSchema(), (UINT)-1);
  ar.SerializeClass(RUNTIME_CLASS(CLine));
  CLine* p = nullptr;
  ar >> p;
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "z");
  delete p;
  EXPECT_EQ(LiveShapes(), 0);
}
}  // namespace
