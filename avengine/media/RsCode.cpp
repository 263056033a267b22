#include "RsCode.h"

#include <isa-l/erasure_code.h>

#include <cstring>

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

}  // namespace

BYTE CRsCode::Mul(BYTE a, BYTE b) { return Gf().mul[a][b]; }
BYTE CRsCode::Exp(int e) { return Gf().exp[((e % 255) + 255) % 255]; }

BYTE CRsCode::Eval(const BYTE* c, int n, BYTE x) {
  BYTE r = 0;
  for (int i = 0; i < n; ++i) r = BYTE(Mul(r, x) ^ c[i]);
  return r;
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
  m_tables = std::make_unique<std::atomic<const BYTE*>[]>(size_t(256));
  for (int k = 0; k < 256; ++k) m_tables[size_t(k)].store(nullptr, std::memory_order_relaxed);
}

const BYTE* CRsCode::EncodeTables(int k) const {
  const BYTE* t = m_tables[size_t(k)].load(std::memory_order_acquire);
  if (t) return t;
  CMutexScope hold(m_tablesLock);
  t = m_tables[size_t(k)].load(std::memory_order_relaxed);
  if (t) return t;
  // Row t of the matrix holds parity t's coefficient for each data packet.
  std::vector<BYTE> a(size_t(m_m) * size_t(k));
  for (int r = 0; r < m_m; ++r)
    for (int i = 0; i < k; ++i) a[size_t(r) * size_t(k) + size_t(i)] = Coef(k, i, r);
  auto store = std::make_unique<BYTE[]>(size_t(32) * size_t(k) * size_t(m_m));
  ec_init_tables(k, m_m, a.data(), store.get());
  t = store.get();
  m_tableStore.push_back(std::move(store));
  m_tables[size_t(k)].store(t, std::memory_order_release);
  return t;
}

void CRsCode::Encode(const BYTE* const* data, int k, BYTE* const* parity, int len) const {
  if (!IsValid() || k < 1 || k + m_m > 255 || len <= 0) return;
  ec_encode_data(len, k, m_m, const_cast<BYTE*>(EncodeTables(k)), const_cast<BYTE**>(data), const_cast<BYTE**>(parity));
}

bool CRsCode::Plan(const bool* present, int k, Recovery* r) const {
  r->sources.clear();
  r->targets.clear();
  r->rows.clear();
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
  }
  // The same field as the encode tables: the inverse is the one ours gave.
  if (gf_invert_matrix(a.data(), inv.data(), k) != 0) return false;
  // D[i] = sum_r inv[i][r] * Y[r] for each missing data packet.
  r->sources.assign(sel, sel + k);
  for (int i = 0; i < k; ++i) {
    if (present[i]) continue;
    r->targets.push_back(i);
    r->rows.insert(r->rows.end(), inv.begin() + long(size_t(i) * size_t(k)), inv.begin() + long(size_t(i + 1) * size_t(k)));
  }
  return true;
}

bool CRsCode::Decode(BYTE* const* pkts, const bool* present, int k, int len) const {
  Recovery r;
  if (!Plan(present, k, &r)) return false;
  if (r.targets.empty() || len <= 0) return true;
  // Every missing packet in one pass over the k sources.
  BYTE* src[255];
  BYTE* out[255];
  const int nout = int(r.targets.size());
  for (int i = 0; i < k; ++i) src[i] = pkts[r.sources[size_t(i)]];
  for (int j = 0; j < nout; ++j) out[j] = pkts[r.targets[size_t(j)]];
  std::vector<BYTE> tables(size_t(32) * size_t(k) * size_t(nout));
  ec_init_tables(k, nout, r.rows.data(), tables.data());
  ec_encode_data(len, k, nout, tables.data(), src, out);
  return true;
}
