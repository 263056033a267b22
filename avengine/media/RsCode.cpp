#include "RsCode.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RS_HAVE_X86 1
#endif

namespace {

struct GfTables {
  BYTE exp[512];
  int log[256];
  BYTE mul[256][256];
  GfTables() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = BYTE(x);
      log[x] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    log[0] = 0;
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b)
        mul[a][b] = (a && b) ? exp[log[a] + log[b]] : 0;
  }
};

const GfTables& Gf() {
  static const GfTables tables;  // built once, on the first code created
  return tables;
}

BYTE Inv(BYTE a) { return Gf().exp[255 - Gf().log[a]]; }

void MulAddScalar(BYTE* dst, const BYTE* src, BYTE c, int len) {
  const BYTE* row = Gf().mul[c];
  for (int i = 0; i < len; ++i) dst[i] ^= row[src[i]];
}

#ifdef RS_HAVE_X86
__attribute__((target("ssse3"))) void MulAddSsse3(BYTE* dst, const BYTE* src, BYTE c, int len) {
  alignas(16) BYTE lo[16], hi[16];
  const BYTE* row = Gf().mul[c];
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
  if (i < len) MulAddScalar(dst + i, src + i, c, len - i);
}

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

}  // namespace

BYTE CRsCode::Mul(BYTE a, BYTE b) { return Gf().mul[a][b]; }
BYTE CRsCode::Exp(int e) { return Gf().exp[((e % 255) + 255) % 255]; }

BYTE CRsCode::Eval(const BYTE* c, int n, BYTE x) {
  BYTE r = 0;
  for (int i = 0; i < n; ++i) r = BYTE(Mul(r, x) ^ c[i]);
  return r;
}

void CRsCode::MulAddRegion(BYTE* dst, const BYTE* src, BYTE c, int len) {
  if (c == 0 || len <= 0) return;
  if (c == 1) {
    for (int i = 0; i < len; ++i) dst[i] ^= src[i];
    return;
  }
#ifdef RS_HAVE_X86
  if (HaveSsse3()) return MulAddSsse3(dst, src, c, len);
#endif
  MulAddScalar(dst, src, c, len);
}

CRsCode::CRsCode(int m) : m_m(m) {
  if (!IsValid()) return;
  Gf();
  // g(x) = (x + a^1)(x + a^2)...(x + a^m), highest coefficient first.
  std::vector<BYTE> g{1};
  for (int r = 1; r <= m; ++r) {
    BYTE a = Exp(r);
    std::vector<BYTE> q(g.size() + 1, 0);
    for (size_t j = 0; j < g.size(); ++j) {
      q[j] ^= g[j];
      q[j + 1] ^= Mul(g[j], a);
    }
    g.swap(q);
  }
  m_gen.assign(g.begin() + 1, g.end());
  // Rows x^(m+j) mod g(x) for every data position a block of up to 255 - m can have.
  int rows = 255 - m;
  m_rows.resize(size_t(rows) * size_t(m));
  std::memcpy(m_rows.data(), m_gen.data(), size_t(m));
  for (int j = 1; j < rows; ++j) {
    const BYTE* prev = &m_rows[size_t(j - 1) * size_t(m)];
    BYTE* cur = &m_rows[size_t(j) * size_t(m)];
    BYTE top = prev[0];
    for (int t = 0; t < m - 1; ++t) cur[t] = BYTE(prev[t + 1] ^ Mul(top, m_gen[size_t(t)]));
    cur[m - 1] = Mul(top, m_gen[size_t(m - 1)]);
  }
}

void CRsCode::Encode(const BYTE* const* data, int k, BYTE* const* parity, int len) const {
  if (!IsValid() || k < 1 || k + m_m > 255) return;
  for (int t = 0; t < m_m; ++t) std::memset(parity[t], 0, size_t(len));
  for (int i = 0; i < k; ++i)
    for (int t = 0; t < m_m; ++t) MulAddRegion(parity[t], data[i], Coef(k, i, t), len);
}

bool CRsCode::Decode(BYTE* const* pkts, const bool* present, int k, int len) const {
  if (!IsValid() || k < 1 || k + m_m > 255) return false;
  const int n = k + m_m;
  int sel[255];
  int nsel = 0;
  for (int c = 0; c < n && nsel < k; ++c)
    if (present[c]) sel[nsel++] = c;
  if (nsel < k) return false;
  bool missing = false;
  for (int i = 0; i < k; ++i) missing |= !present[i];
  if (!missing) return true;

  // Rows of the generator matrix for the selected packets: A * D = Y.
  std::vector<BYTE> a(size_t(k) * size_t(k), 0), inv(size_t(k) * size_t(k), 0);
  for (int r = 0; r < k; ++r) {
    int c = sel[r];
    BYTE* row = &a[size_t(r) * size_t(k)];
    if (c < k) {
      row[c] = 1;
    } else {
      for (int i = 0; i < k; ++i) row[i] = Coef(k, i, c - k);
    }
    inv[size_t(r) * size_t(k) + size_t(r)] = 1;
  }
  // Gauss-Jordan elimination.
  for (int col = 0; col < k; ++col) {
    int piv = col;
    while (piv < k && a[size_t(piv) * size_t(k) + size_t(col)] == 0) ++piv;
    if (piv == k) return false;
    if (piv != col) {
      for (int j = 0; j < k; ++j) {
        std::swap(a[size_t(piv) * size_t(k) + size_t(j)], a[size_t(col) * size_t(k) + size_t(j)]);
        std::swap(inv[size_t(piv) * size_t(k) + size_t(j)], inv[size_t(col) * size_t(k) + size_t(j)]);
      }
    }
    BYTE* prow = &a[size_t(col) * size_t(k)];
    BYTE* pinv = &inv[size_t(col) * size_t(k)];
    BYTE f = Inv(prow[col]);
    for (int j = 0; j < k; ++j) {
      prow[j] = Mul(prow[j], f);
      pinv[j] = Mul(pinv[j], f);
    }
    for (int r = 0; r < k; ++r) {
      if (r == col) continue;
      BYTE* row = &a[size_t(r) * size_t(k)];
      BYTE e = row[col];
      if (!e) continue;
      BYTE* irow = &inv[size_t(r) * size_t(k)];
      for (int j = 0; j < k; ++j) {
        row[j] ^= Mul(e, prow[j]);
        irow[j] ^= Mul(e, pinv[j]);
      }
    }
  }
  // D[i] = sum_r inv[i][r] * Y[r] for each missing data packet.
  for (int i = 0; i < k; ++i) {
    if (present[i]) continue;
    BYTE* out = pkts[i];
    std::memset(out, 0, size_t(len));
    for (int r = 0; r < k; ++r) MulAddRegion(out, pkts[sel[r]], inv[size_t(i) * size_t(k) + size_t(r)], len);
  }
  return true;
}
