// File transfer through the file-transfer windows against the file-transfer
// library called directly:
//  - BM_WindowAcceptToComplete: a 200 MB file offered by one window and
//    accepted in another, from the accept until the receiver's row reads
//    "Received" (offer, accept and upload-notice records relayed in the
//    process, the file through the file-server double);
//  - BM_LibraryDirect, the partner: Ftp_SendFile of the same file, then
//    Ftp_RecFile, each polled every 100 ms until it has ended.
//  - BM_PollingRowsCpu: the process's CPU while 20 accepted rows wait on
//    downloads that never complete (the poll threads read their status
//    every 100 ms); BM_PollingThreadsCpu, the partner: 20 such downloads
//    started with the library directly, polled by 20 bare threads.
// The ratio of each pair is printed at the end. The CPU figures are the
// whole process's (the file-server double and the library's own task
// threads run in it too), and, split by thread (each thread's time on a CPU
// from /proc/self/task/*/schedstat), the part of the threads that poll: the
// window's poll threads with its user-interface thread, against the bare
// polling threads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "FileServerDouble.h"
#include "FtpCalls.h"
#include "FileTransNames.h"
#include "SharingTestSupport.h"

using namespace sharingtest;

namespace {

constexpr size_t kFileBytes = 200u << 20;
double g_window = 0, g_direct = 0, g_rowsCpu = 0, g_threadsCpu = 0;

struct Env {
  TempFolder tmp;
  filedouble::FileServerDouble server;
  uint16_t port = 0;
  fs::path file;
  Env() {
    PlatformTest_UseHeadlessDisplay();
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = LangFile("English.ini").c_str();
    g_strMainIni = (tmp.path / "Velmora.ini").c_str();
    port = server.Start();
    file = tmp.path / "big.bin";
    WriteFile(file, Bytes(kFileBytes, 7));
  }
  ~Env() { server.Stop(); }
};

Env& E() {
  static Env env;
  return env;
}

// Two participants' windows relaying their records in the process.
struct Pair {
  Net net;
  PeerHost alice{&net, 4}, bob{&net, 8};
  CDlgFileTransfer a{&alice}, b{&bob};
  explicit Pair(const fs::path& recv) {
    net.users.users = {User(4, "alice"), User(8, "bob")};
    for (PeerHost* h : {&alice, &bob}) {
      strcpy(h->ci.OrvFTPSrvIP, "127.0.0.1");
      h->ci.GFTPSrvPort = E().port;
      net.peers.push_back(h);
    }
    a.CreatePanel(nullptr);
    b.CreatePanel(nullptr);
    alice.dlg = &a;
    bob.dlg = &b;
    fs::create_directories(recv);
    g_strReceivePath = recv.c_str();
  }
  ~Pair() {
    a.DestroyWindow();
    b.DestroyWindow();
    PlatformTest_RunUntilIdle();
  }
  // alice offers the file to bob as the receiver selection does.
  void Offer(const fs::path& file, DWORD size) {
    ST_FILE_TRANS_ITEM item = {};
    const std::string id = NewTransferID();
    snprintf(item.szID, sizeof item.szID, "%s", id.c_str());
    strcpy(item.szPeer, "bob");
    snprintf(item.szFile, sizeof item.szFile, "%s", file.c_str());
    item.dwSize = size;
    item.bState = 1;
    item.wPeerID = 8;
    alice.SendFileOffer(8, item.szID, file.filename().c_str(), size, 0);
    a.AddSendItem(item);
    Step();
  }
  void Accept(int row) {
    b.m_listRecv.SetItemState(-1, 0, LVIS_SELECTED);
    b.m_listRecv.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    b.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FT_ACCEPT, BN_CLICKED), (LPARAM)::GetDlgItem(b.m_hWnd, IDC_FT_ACCEPT));
  }
  void Step() {
    Pump();
    net.Deliver();
  }
};

void BM_WindowAcceptToComplete(benchmark::State& state) {
  Env& env = E();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path recv = env.tmp.path / ("w" + std::to_string(n++));
    auto pair = std::make_unique<Pair>(recv);
    pair->Offer(env.file, DWORD(kFileBytes));
    state.ResumeTiming();
    pair->Accept(0);
    for (;;) {
      pair->Step();
      ST_FILE_TRANS_ITEM* it = pair->b.RecvItem(0);
      if (it && it->bState == 0 && !it->bFailed) break;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    state.PauseTiming();
    pair.reset();
    fs::remove_all(recv);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// Polls a task every 100 ms, as the window does, until it has ended; the
// files it completed.
int WaitEnded(int (*status)(int, int*, int*, int*), int task) {
  for (;;) {
    int index = 0, pct = 0, done = 0;
    const int r = status(task, &index, &pct, &done);
    if (r != int(FTP_STATUS_INIT) && r != int(FTP_STATUS_RUNNING)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The upload, then the download, each polled to its end.
void BM_LibraryDirect(benchmark::State& state) {
  Env& env = E();
  const FtpCalls& ftp = Ftp();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = env.tmp.path / ("d" + std::to_string(n++));
    GUID id = {};
    StringToGuid(NewTransferID().c_str(), &id);
    const std::string src = env.file.string(), dst = out.string();
    const char* up[1] = {src.c_str()};
    const char* down[1] = {dst.c_str()};
    state.ResumeTiming();
    const int send = ftp.SendFile(0, (const char*)&id, FILE_PASSWORD_DEFAULT, up, "127.0.0.1", env.port, 1, 0);
    const int sent = WaitEnded(ftp.GetSendStatus, send);
    const int recv = ftp.RecFile(0, (const char*)&id, FILE_PASSWORD_DEFAULT, down, "127.0.0.1", env.port, 1, 0, 4);
    const int got = WaitEnded(ftp.GetRecvStatus, recv);
    ftp.StopRec(recv);
    ftp.StopSend(send);
    state.PauseTiming();
    if (sent != 1 || got != 1 || fs::file_size(out) != kFileBytes)
      state.SkipWithError("the direct transfer did not complete");
    fs::remove(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

double CpuSeconds() {
  rusage ru = {};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

constexpr int kRows = 20;

// Each thread's time on a CPU so far, in ns, by thread id.
std::map<pid_t, uint64_t> ThreadCpuNs() {
  std::map<pid_t, uint64_t> out;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    const pid_t tid = pid_t(std::atoi(e->d_name));
    if (tid <= 0) continue;
    std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/schedstat");
    uint64_t ns = 0;
    if (f >> ns) out[tid] = ns;
  }
  ::closedir(dir);
  return out;
}

// The threads that poll a transfer's status: noted at their first call.
std::mutex g_pollersLock;
std::set<pid_t> g_pollers;
int (*g_recvStatus)(int, int*, int*, int*) = nullptr;
int (*g_sendStatus)(int, int*, int*, int*) = nullptr;
void NotePoller() {
  thread_local bool noted = false;
  if (noted) return;
  noted = true;
  std::lock_guard<std::mutex> lk(g_pollersLock);
  g_pollers.insert(pid_t(::gettid()));
}
int RecvStatusNoted(int t, int* a, int* b, int* c) {
  NotePoller();
  return g_recvStatus(t, a, b, c);
}
int SendStatusNoted(int t, int* a, int* b, int* c) {
  NotePoller();
  return g_sendStatus(t, a, b, c);
}
// The window's poll threads call the library through Ftp(): its status
// calls are wrapped (before any row polls) so their threads are known.
void NotePollersOfTheWindow() {
  FtpCalls& calls = const_cast<FtpCalls&>(Ftp());
  if (calls.GetRecvStatus == RecvStatusNoted) return;
  g_recvStatus = calls.GetRecvStatus;
  g_sendStatus = calls.GetSendStatus;
  calls.GetRecvStatus = RecvStatusNoted;
  calls.GetSendStatus = SendStatusNoted;
}

// Percent of a core spent by the threads in `mine` between two readings.
double ThreadsPercent(const std::map<pid_t, uint64_t>& before, const std::map<pid_t, uint64_t>& after,
                      const std::set<pid_t>& mine, double wall) {
  uint64_t ns = 0;
  for (const auto& [tid, t] : after) {
    if (!mine.count(tid)) continue;
    auto b = before.find(tid);
    ns += t - (b == before.end() ? 0 : b->second);
  }
  return 100.0 * double(ns) * 1e-9 / wall;
}

// Measures the process's CPU over 2 s of wall time, as percent of a core.
// With pollers, also the percent of the threads in that set (read at the
// end) into *pollersPct.
template <class Idle>
double CpuPercent(Idle idle, double* pollersPct = nullptr, const std::set<pid_t>* pollers = nullptr,
                  double* thisPct = nullptr) {
  const auto threads0 = ThreadCpuNs();
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  idle(std::chrono::seconds(2));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double pct = 100.0 * (CpuSeconds() - c0) / wall;
  if (pollersPct && pollers) {
    std::lock_guard<std::mutex> lk(g_pollersLock);
    const auto threads1 = ThreadCpuNs();
    *pollersPct = ThreadsPercent(threads0, threads1, *pollers, wall);
    if (thisPct) *thisPct = ThreadsPercent(threads0, threads1, {pid_t(::gettid())}, wall);
  }
  return pct;
}
double g_rowsPollersCpu = 0, g_threadsPollersCpu = 0, g_rowsUiCpu = 0;

void BM_PollingRowsCpu(benchmark::State& state) {
  Env& env = E();
  NotePollersOfTheWindow();
  env.server.SetStallData(1);  // downloads never complete
  const fs::path recv = env.tmp.path / "rows";
  Pair pair(recv);
  const fs::path small = env.tmp.path / "small.bin";
  WriteFile(small, Bytes(1000, 3));
  for (int i = 0; i < kRows; ++i) {
    pair.Offer(small, 1000);
    pair.Accept(i);
  }
  // Accepted rows whose uploads the double holds: kind 2 starts their downloads.
  for (int i = 0; i < 200; ++i) {
    pair.Step();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  double pct = 0, mine = 0, ui = 0;
  {
    // The user-interface thread (this one) is the window's too; the
    // poll threads noted themselves at their first poll.
    std::lock_guard<std::mutex> lk(g_pollersLock);
    g_pollers.insert(pid_t(::gettid()));
  }
  for (auto _ : state) {
    pct = CpuPercent(
        [&](auto d) {
          const auto end = std::chrono::steady_clock::now() + d;
          // As a program's message loop: asleep until a message comes.
          for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            pair.Step();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left) + 1, QS_ALLINPUT);
          }
        },
        &mine, &g_pollers, &ui);
  }
  state.counters["polls"] = pair.b.PollCount() + pair.a.PollCount();
  state.counters["cpu_pct"] = pct;
  state.counters["window_threads_pct"] = mine;
  state.counters["ui_thread_pct"] = ui;
  state.counters["poll_threads"] = double(g_pollers.size() - 1);
  g_rowsCpu = pct;
  g_rowsPollersCpu = mine;
  g_rowsUiCpu = ui;
  env.server.SetStallData(1, 0);
}

// The process at rest (the file-server double's and earlier tasks' threads
// only): what the two figures below share.
double g_idleCpu = 0;
void BM_IdleCpu(benchmark::State& state) {
  E();
  double pct = 0;
  for (auto _ : state) pct = CpuPercent([](auto d) { std::this_thread::sleep_for(d); });
  state.counters["cpu_pct"] = pct;
  g_idleCpu = pct;
}

// The same 20 stalled downloads started with the library directly and
// polled by 20 bare threads every 100 ms.
void BM_PollingThreadsCpu(benchmark::State& state) {
  Env& env = E();
  const FtpCalls& ftp = Ftp();
  env.server.SetStallData(1);
  // The file the downloads ask for is on the server; its data never comes.
  filedouble::FileId fid{};
  GUID id = {};
  StringToGuid(NewTransferID().c_str(), &id);
  memcpy(fid.data(), &id, fid.size());
  env.server.PutFile(0, fid, 1, std::vector<uint8_t>(1000, 1));
  std::vector<int> tasks;
  std::vector<std::string> outs;
  for (int i = 0; i < kRows; ++i) outs.push_back((env.tmp.path / ("t" + std::to_string(i))).string());
  for (int i = 0; i < kRows; ++i) {
    const char* down[1] = {outs[size_t(i)].c_str()};
    tasks.push_back(ftp.RecFile(0, (const char*)&id, FILE_PASSWORD_DEFAULT, down, "127.0.0.1", env.port, 1, 0, 4));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // connected and stalled
  double pct = 0, mine = 0;
  std::set<pid_t> pollers;
  std::mutex pollersLock;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kRows; ++i)
      threads.emplace_back([&, i] {
        {
          std::lock_guard<std::mutex> lk(pollersLock);
          pollers.insert(pid_t(::gettid()));
        }
        started++;
        while (!stop) {
          int a = 0, b = 0, c = 0;
          ftp.GetRecvStatus(tasks[size_t(i)], &a, &b, &c);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    while (started < kRows) std::this_thread::yield();
    pct = CpuPercent([](auto d) { std::this_thread::sleep_for(d); }, &mine, &pollers);
    stop = true;
    for (auto& t : threads) t.join();
  }
  for (int t : tasks) ftp.StopRec(t);
  env.server.SetStallData(1, 0);
  state.counters["cpu_pct"] = pct;
  state.counters["poll_threads_pct"] = mine;
  g_threadsCpu = pct;
  g_threadsPollersCpu = mine;
}

}  // namespace

BENCHMARK(BM_WindowAcceptToComplete)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibraryDirect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PollingThreadsCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PollingRowsCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The ratios, from the runs' real times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      if (name.find("BM_WindowAcceptToComplete") == 0) g_window = r.GetAdjustedRealTime();
      if (name.find("BM_LibraryDirect") == 0) g_direct = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_window > 0 && g_direct > 0)
    std::printf("200 MB accept to complete: window %.0f ms, library direct %.0f ms, ratio %.2fx (aim 1.1x)\n", g_window,
                g_direct, g_window / g_direct);
  if (g_threadsCpu > 0 || g_rowsCpu > 0)
    std::printf(
        "20 polling rows: %.3f %% of a core; 20 bare polling threads %.3f %%; ratio %.2fx; the process at "
        "rest %.3f %%, so the rows add %.3f %% (aim under 1 %%)\n",
        g_rowsCpu, g_threadsCpu, g_threadsCpu > 0 ? g_rowsCpu / g_threadsCpu : 0.0, g_idleCpu, g_rowsCpu - g_idleCpu);
  if (g_rowsPollersCpu > 0 || g_threadsPollersCpu > 0)
    std::printf(
        "by thread: the window's 20 poll threads and its user-interface thread %.3f %% of a core (the "
        "user-interface thread %.3f %%); the 20 bare polling threads %.3f %%; ratio %.2fx (aim under 1 "
        "%%); the rest is the library's task threads and the file-server double\n",
        g_rowsPollersCpu, g_rowsUiCpu, g_threadsPollersCpu,
        g_threadsPollersCpu > 0 ? g_rowsPollersCpu / g_threadsPollersCpu : 0.0);
  benchmark::Shutdown();
  return 0;
}
