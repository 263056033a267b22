// Download and check of a 50 MB installer through the file-server double,
// beside the download alone followed by libsodium's check; the signature
// check of 50 MB beside a SHA-256 of the same bytes.
#include "FileServerDouble.h"
#include "InstallerSign.h"
#include "parcelnet.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr size_t kSize = 50u << 20;

struct Fixture {
  std::vector<uint8_t> payload, signedBytes;
  std::string pub, sec;
  uint8_t sk[64] = {};
  filedouble::FileServerDouble server;
  filedouble::FileId id{};
  uint16_t port = 0;
  fs::path file = fs::temp_directory_path() / ("update_bench_" + std::to_string(getpid()));
  Fixture() {
    std::mt19937 gen(7);
    payload.resize(kSize);
    for (auto& b : payload) b = uint8_t(gen());
    MakeInstallerKeyPair(&pub, &sec);
    HexToBytes(sec, sk, sizeof sk);
    signedBytes = SignInstaller(payload, sk);
    port = server.Start();
    server.PutFile(1, id, 1, signedBytes);
  }
  ~Fixture() {
    server.Stop();
    fs::remove(file);
  }
  bool Download() {
    fs::remove(file);
    const std::string path = file.string();
    const char* files[1] = {path.c_str()};
    int task = Ftp_RecFile(1, reinterpret_cast<const char*>(id.data()), 0, files, "127.0.0.1", port, 1, 0, 0);
    int r = 0;
    for (;;) {
      int i, p, d;
      r = Ftp_GetRecvStatus(task, &i, &p, &d);
      if (uint32_t(r) != FTP_STATUS_INIT && uint32_t(r) != FTP_STATUS_RUNNING) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Ftp_StopRec(task);
    return r == 1;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The updater's path: download, then the check of the file.
void BM_DownloadAndVerify(benchmark::State& state) {
  for (auto _ : state) {
    if (!F().Download() || VerifyInstallerFile(F().file.string(), F().pub) != InstallerCheck::Good)
      state.SkipWithError("download or check failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// Partner: the download, then libsodium's check of the bytes alone.
void BM_DownloadThenSodiumOnly(benchmark::State& state) {
  uint8_t pk[32];
  HexToBytes(F().pub, pk, sizeof pk);
  for (auto _ : state) {
    if (!F().Download()) state.SkipWithError("download failed");
    FILE* f = fopen(F().file.c_str(), "rb");
    std::vector<uint8_t> b(kSize + 72);
    size_t n = fread(b.data(), 1, b.size(), f);
    fclose(f);
    benchmark::DoNotOptimize(crypto_sign_verify_detached(b.data() + kSize, b.data(), n - 72, pk));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_VerifySignature(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(VerifyInstallerBytes(F().signedBytes.data(), F().signedBytes.size(), F().pub) ==
                             InstallerCheck::Good);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Sha256Partner(benchmark::State& state) {
  uint8_t out[crypto_hash_sha256_BYTES];
  for (auto _ : state) {
    crypto_hash_sha256(out, F().payload.data(), F().payload.size());
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_DownloadAndVerify)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadThenSodiumOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerifySignature)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Sha256Partner)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  PrintRatio(rep, "BM_DownloadAndVerify/iterations:5", "BM_DownloadThenSodiumOnly/iterations:5",
             "download and verify of 50 MB");
  PrintRatio(rep, "BM_VerifySignature/iterations:10", "BM_Sha256Partner/iterations:10",
             "signature check beside SHA-256 of 50 MB");
  return 0;
}
