// The worker-thread base: one thread at a time, waited for and cleared.
#include <gtest/gtest.h>

#include <atomic>

#include "threadbase.h"

namespace {

// Runs until `go` is set and counts its runs.
class Worker : public CThreadBase {
 public:
  Worker() : go(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Worker() override {
    SetEvent(go);
    WaitThread();
    CloseHandle(go);
  }
  DWORD ThreadProc() override {
    WaitForSingleObject(go, INFINITE);
    return DWORD(++runs);
  }
  HANDLE Handle() const { return m_hThread; }
  DWORD Id() const { return m_dwThreadID; }

  HANDLE go;
  std::atomic<int> runs{0};
};

TEST(ThreadBase, OneThreadAtATimeWaitedAndCleared) {
  Worker w;
  EXPECT_FALSE(w.IsRunning());
  w.WaitThread();  // no thread: nothing
  ASSERT_TRUE(w.StartThread());
  HANDLE first = w.Handle();
  EXPECT_NE(w.Id(), 0u);
  ASSERT_TRUE(w.StartThread());  // a thread exists: kept, none added
  EXPECT_EQ(w.Handle(), first);
  SetEvent(w.go);
  w.WaitThread();
  EXPECT_EQ(w.runs, 1);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.Id(), 0u);
  ASSERT_TRUE(w.StartThread());  // and again after the wait
  w.WaitThread();
  EXPECT_EQ(w.runs, 2);
}

}  // namespace
