// Run-time classes, the TRY/CATCH macros, time classes and the
// synchronization objects.
#include <gtest/gtest.h>

#include <thread>

#include "afxmt.h"
#include "afxole.h"
#include "archive_shapes.h"

namespace {
class CBase : public CObject {
  DECLARE_DYNAMIC(CBase)
};
class CDerived : public CBase {
  DECLARE_DYNCREATE(CDerived)
};
IMPLEMENT_DYNAMIC(CBase, CObject)
IMPLEMENT_DYNCREATE(CDerived, CBase)

TEST(RuntimeClass, KindsNamesAndCreation) {
  CDerived d;
  EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CBase)));
  EXPECT_FALSE(d.IsKindOf(RUNTIME_CLASS(CPt)));
  EXPECT_STREQ(d.GetRuntimeClass()->m_lpszClassName, "CDerived");
  EXPECT_FALSE(d.IsSerializable());
  CPt pt;
  EXPECT_TRUE(pt.IsSerializable());
  EXPECT_EQ(CRuntimeClass::FromName("CLine"), RUNTIME_CLASS(CLine));
  EXPECT_EQ(CRuntimeClass::FromName("CNothing"), nullptr);
  CObject* p = CRuntimeClass::CreateObject("CDerived");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CDerived)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CPt, p), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CBase, p), (CBase*)p);
  delete p;
  EXPECT_EQ(RUNTIME_CLASS(CBase)->CreateObject(), nullptr);  // not DYNCREATE
}

TEST(Exceptions, CatchBlocksFreeTheirExceptionUnlessPassedOn) {
  int stage = 0;
  TRY {
    TRY { AfxThrowFileException(CFileException::diskFull, 112, "f.bin"); }
    CATCH(CArchiveException, e) { stage = -1; }
    AND_CATCH(CFileException, e) {
      stage = 1;
      e->Delete();  // harmless inside the block
      THROW_LAST();
    }
    END_CATCH
  }
  CATCH_ALL(e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    char text[128];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "Disk full while accessing f.bin.");
    stage = 2;
  }
  END_CATCH_ALL
  EXPECT_EQ(stage, 2);  // leak-free under the leak checker
}

TEST(Time, PartsSpansAndOleDates) {
  CTime t(2024, 2, 29, 13, 45, 10);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 2);
  EXPECT_EQ(t.GetDay(), 29);
  EXPECT_EQ(t.GetHour(), 13);
  EXPECT_EQ(t.GetDayOfWeek(), 5);  // Thursday
  EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 13:45:10");
  CTime later = t + CTimeSpan(1, 2, 3, 4);
  CTimeSpan d = later - t;
  EXPECT_EQ(d.GetDays(), 1);
  EXPECT_EQ(d.GetHours(), 2);
  EXPECT_EQ(d.GetMinutes(), 3);
  EXPECT_EQ(d.GetSeconds(), 4);
  EXPECT_EQ(d.GetTotalSeconds(), 93784);
  EXPECT_STREQ(d.Format("%D:%H:%M:%S"), "1:02:03:04");

  COleDateTime o(2000, 1, 1, 12, 0, 0);
  EXPECT_DOUBLE_EQ(o.m_dt, 36526.5);
  EXPECT_EQ(o.GetDayOfWeek(), 7);  // Saturday
  COleDateTime back(36526.75);
  EXPECT_EQ(back.GetHour(), 18);
  EXPECT_EQ(back.GetDay(), 1);
  EXPECT_STREQ(o.Format("%Y/%m/%d %H"), "2000/01/01 12");
  COleDateTime bad(2023, 2, 29, 0, 0, 0);
  EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
  EXPECT_DOUBLE_EQ((o + COleDateTimeSpan(1, 6, 0, 0)).m_dt, 36527.75);
}

TEST(Sync, LocksAndWaits) {
  CCriticalSection cs;
  {
    CSingleLock lock(&cs, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    bool other = true;
    std::thread th([&] { other = cs.Lock(0); });
    th.join();
    EXPECT_FALSE(other);
  }
  EXPECT_TRUE(cs.Lock(0));
  cs.Unlock();

  CEvent ev(FALSE, TRUE);
  CSemaphore sem(0, 2);
  CSyncObject* objs[] = {&ev, &sem};
  CMultiLock ml(objs, 2);
  EXPECT_EQ(ml.Lock(0, FALSE), (DWORD)WAIT_TIMEOUT);
  std::thread th([&] { sem.Unlock(1); });
  EXPECT_EQ(ml.Lock(5000, FALSE), WAIT_OBJECT_0 + 1);
  th.join();
  EXPECT_TRUE(ml.IsLocked(1));
  EXPECT_FALSE(ml.IsLocked(0));
  ev.SetEvent();
  EXPECT_EQ(ml.Lock(0, FALSE), WAIT_OBJECT_0);
  ev.ResetEvent();
  EXPECT_FALSE(ev.Lock(0));

  CMutex mx(TRUE);
  CSingleLock ml2(&mx);
  EXPECT_TRUE(ml2.Lock(0));  // recursive for the owner
  ml2.Unlock();
  mx.Unlock();
}
}  // namespace
