// Transport figures: packet FEC encode/decode throughput (decode also beside
// ISA-L used directly), residual loss of
// FEC shapes under bursty loss, and (with the Winsock layer) relay
// throughput and the stream thread's idle CPU use.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>
#include <vector>

#include "SideBySide.h"
#include "../../../tests/servers/media/NetModel.h"
#include "FecPacketDecoder.h"
#include "FecPacketEncoder.h"
#include "RsCode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr int kLen = 512;

// The partner: the code's previous region kernel, one multiply-add pass per
// data/parity pair that builds its nibble tables on every call (SSSE3 with
// legacy encoding, as it was compiled).
namespace previous {

BYTE MulTable[256][256];
void BuildTable() {
  static bool built = false;
  if (built) return;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) MulTable[a][b] = CRsCode::Mul(BYTE(a), BYTE(b));
  built = true;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void MulAdd(BYTE* dst, const BYTE* src, BYTE c, int len) {
  if (c == 0) return;
  alignas(16) BYTE lo[16], hi[16];
  const BYTE* row = MulTable[c];
  for (int i = 0; i < 16; ++i) {
    lo[i] = row[i];
    hi[i] = row[i << 4];
  }
  const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
  const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
  const __m128i mask = _mm_set1_epi8(0x0F);
  int i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i l = _mm_shuffle_epi8(tlo, _mm_and_si128(s, mask));
    __m128i h = _mm_shuffle_epi8(thi, _mm_and_si128(_mm_srli_epi64(s, 4), mask));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(d, _mm_xor_si128(l, h)));
  }
  for (; i < len; ++i) dst[i] ^= row[src[i]];
}
#else
void MulAdd(BYTE* dst, const BYTE* src, BYTE c, int len) {
  for (int i = 0; i < len; ++i) dst[i] ^= MulTable[c][src[i]];
}
#endif

void Encode(const CRsCode& code, const BYTE* const* data, int k, BYTE* const* parity, int len) {
  const int m = code.ParityCount();
  for (int t = 0; t < m; ++t) std::memset(parity[t], 0, size_t(len));
  for (int i = 0; i < k; ++i)
    for (int t = 0; t < m; ++t) MulAdd(parity[t], data[i], code.Coefficient(k, i, t), len);
}

bool Decode(const CRsCode& code, BYTE* const* pkts, const bool* present, int k, int len) {
  CRsCode::Recovery r;
  if (!code.Plan(present, k, &r)) return false;
  for (size_t j = 0; j < r.targets.size(); ++j) {
    BYTE* out = pkts[r.targets[j]];
    std::memset(out, 0, size_t(len));
    for (int i = 0; i < k; ++i) MulAdd(out, pkts[r.sources[size_t(i)]], r.rows[j * size_t(k) + size_t(i)], len);
  }
  return true;
}

}  // namespace previous

struct CodeBlock {
  std::vector<std::vector<BYTE>> bufs;
  std::vector<BYTE*> ptrs;
  CodeBlock(int n, int len) : bufs(size_t(n), std::vector<BYTE>(size_t(len))) {
    std::mt19937 rng(7);
    for (auto& b : bufs) {
      for (auto& x : b) x = BYTE(rng());
      ptrs.push_back(b.data());
    }
  }
};

// One block of k data packets of 512 bytes coded into m parity packets.
void BM_FecCodeEncodeVsPrevious(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  previous::BuildTable();
  CRsCode code(m);
  CodeBlock blk(k + m, kLen);
  const BYTE* const* data = blk.ptrs.data();
  BYTE* const* parity = blk.ptrs.data() + k;
  SideBySide(
      state, [&] { code.Encode(data, k, parity, kLen); benchmark::ClobberMemory(); },
      [&] { previous::Encode(code, data, k, parity, kLen); benchmark::ClobberMemory(); }, 16, double(k) * kLen);
}
BENCHMARK(BM_FecCodeEncodeVsPrevious)->Args({8, 2})->Args({16, 32});

// The largest loss a block restores: min(k, m) data packets lost.
void BM_FecCodeDecodeVsPrevious(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  previous::BuildTable();
  CRsCode code(m);
  CodeBlock blk(k + m, kLen);
  code.Encode(blk.ptrs.data(), k, blk.ptrs.data() + k, kLen);
  bool pr[64];
  for (int i = 0; i < k + m; ++i) pr[i] = i >= std::min(k, m);
  SideBySide(
      state, [&] { code.Decode(blk.ptrs.data(), pr, k, kLen); benchmark::ClobberMemory(); },
      [&] { previous::Decode(code, blk.ptrs.data(), pr, k, kLen); benchmark::ClobberMemory(); }, 16,
      double(k) * kLen);
}
BENCHMARK(BM_FecCodeDecodeVsPrevious)->Args({8, 2})->Args({16, 32});

// The same decode done with ISA-L alone, as a user of the library would:
// the surviving rows of the code's generator matrix inverted with
// gf_invert_matrix, the missing rows expanded and applied in one pass.
bool IsalDecode(const CRsCode& code, BYTE* const* pkts, const bool* present, int k, int len) {
  const int n = k + code.ParityCount();
  std::vector<int> sel;
  for (int c = 0; c < n && int(sel.size()) < k; ++c)
    if (present[c]) sel.push_back(c);
  if (int(sel.size()) < k) return false;
  std::vector<BYTE> a(size_t(k) * size_t(k), 0), inv(size_t(k) * size_t(k));
  for (int r = 0; r < k; ++r) {
    BYTE* row = &a[size_t(r) * size_t(k)];
    if (sel[size_t(r)] < k)
      row[sel[size_t(r)]] = 1;
    else
      for (int i = 0; i < k; ++i) row[i] = code.Coefficient(k, i, sel[size_t(r)] - k);
  }
  if (gf_invert_matrix(a.data(), inv.data(), k) != 0) return false;
  std::vector<BYTE> rows;
  BYTE* src[255];
  BYTE* out[255];
  int nout = 0;
  for (int i = 0; i < k; ++i) src[i] = pkts[sel[size_t(i)]];
  for (int i = 0; i < k; ++i) {
    if (present[i]) continue;
    rows.insert(rows.end(), inv.begin() + long(size_t(i) * size_t(k)), inv.begin() + long(size_t(i + 1) * size_t(k)));
    out[nout++] = pkts[i];
  }
  if (!nout) return true;
  std::vector<BYTE> tables(size_t(32) * size_t(k) * size_t(nout));
  ec_init_tables(k, nout, rows.data(), tables.data());
  ec_encode_data(len, k, nout, tables.data(), src, out);
  return true;
}

void BM_FecCodeDecodeVsIsal(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  CRsCode code(m);
  CodeBlock blk(k + m, kLen);
  code.Encode(blk.ptrs.data(), k, blk.ptrs.data() + k, kLen);
  bool pr[64];
  for (int i = 0; i < k + m; ++i) pr[i] = i >= std::min(k, m);
  SideBySide(
      state, [&] { code.Decode(blk.ptrs.data(), pr, k, kLen); benchmark::ClobberMemory(); },
      [&] { IsalDecode(code, blk.ptrs.data(), pr, k, kLen); benchmark::ClobberMemory(); }, 16, double(k) * kLen);
}
BENCHMARK(BM_FecCodeDecodeVsIsal)->Args({8, 2})->Args({16, 32});

void BM_FecEncode(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  CFecPacketEncoder enc(k + m, k, kLen);
  CFecPacket in(kLen);
  std::mt19937 rng(1);
  for (int i = 0; i < kLen; ++i) in.GetPayload()[i] = BYTE(rng());
  CFecPacket* d;
  CFecPacket** par;
  int count;
  for (auto _ : state) {
    enc.Encode(&in, &d, &par, &count);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLen);
}
BENCHMARK(BM_FecEncode)->Args({8, 2})->Args({16, 32});

// Decoding with the largest loss the block shape restores on every block
// (m of the data packets lost), so every block is solved.
void BM_FecDecode(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  const int blocks = 64;
  CFecPacketEncoder enc(k + m, k, kLen);
  CFecPacket in(kLen);
  std::mt19937 rng(2);
  std::vector<std::unique_ptr<CFecPacket>> wire;
  for (int b = 0; b < blocks; ++b)
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < kLen; ++j) in.GetPayload()[j] = BYTE(rng());
      CFecPacket* d;
      CFecPacket** par;
      int count;
      enc.Encode(&in, &d, &par, &count);
      auto keep = [&](CFecPacket* p) {
        FecHead h = FecHeadUnpack(p->GetHead());
        if (h.index < std::min(k, m)) return;  // lost
        auto c = std::make_unique<CFecPacket>(kLen);
        c->CopyFrom(*p);
        wire.push_back(std::move(c));
      };
      for (int p = 0; p < count; ++p) keep(par[p]);
      keep(d);
    }
  CFecPacket out(kLen);
  int64_t released = 0;
  for (auto _ : state) {
    CFecPacketDecoder dec(200);
    for (auto& p : wire) {
      dec.Push(p.get());
      while (dec.Pop(&out) > 0) ++released;
    }
  }
  state.SetBytesProcessed(released * kLen);
}
BENCHMARK(BM_FecDecode)->Args({8, 2})->Args({16, 32});

// Residual loss of data packets after FEC at 5 % loss with bursts of mean
// length 4 (Gilbert-Elliott), reported as a counter in percent.
void BM_ResidualLossBursty(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  double residual = 0;
  for (auto _ : state) {
    CFecPacketEncoder enc(k + m, k, 8);
    CFecPacketDecoder dec(200);
    NetModel net({.lossRate = 0.05, .meanBurst = 4, .seed = 99});
    CFecPacket in(8), out(8);
    long sent = 0, delivered = 0;
    for (int b = 0; b < 50000; ++b)
      for (int i = 0; i < k; ++i, ++sent) {
        CFecPacket* d;
        CFecPacket** par;
        int count;
        enc.Encode(&in, &d, &par, &count);
        for (int p = 0; p < count; ++p)
          if (!net.Lose()) dec.Push(par[p]);
        if (!net.Lose()) dec.Push(d);
        while (dec.Pop(&out) > 0) ++delivered;
      }
    dec.Flush();
    while (dec.Pop(&out) > 0) ++delivered;
    residual = 100.0 * (1.0 - double(delivered) / double(sent));
  }
  state.counters["residual_loss_pct"] = residual;
}
BENCHMARK(BM_ResidualLossBursty)->Args({8, 2})->Args({6, 6})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
