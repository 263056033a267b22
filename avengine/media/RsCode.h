// Systematic Reed-Solomon erasure code over GF(2^8) (polynomial 0x11D,
// alpha = 2, generator roots alpha^1 .. alpha^m), applied byte by byte
// across the packets of a block. A codeword at one byte position is
// (D[0..k-1], P[0..m-1]) with D[0] the highest coefficient; the parity is the
// remainder of D(x) * x^m divided by g(x). Peers depend on these parameters.
//
// Limits: 1 <= m <= 32, k + m <= 255. The region arithmetic runs in ISA-L's
// erasure-code kernels (same field, any coefficient matrix), fed with this
// code's own generator rows. The encode tables of a block length k are built
// on its first use and kept; calls may come from several threads.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "critsec.h"
#include "windef.h"

class CRsCode {
 public:
  explicit CRsCode(int m);
  int ParityCount() const { return m_m; }
  bool IsValid() const { return m_m >= 1 && m_m <= 32; }

  // parity[j][0..len) = parity j of data[0..k-1][0..len).
  void Encode(const BYTE* const* data, int k, BYTE* const* parity, int len) const;

  // pkts[0..k+m) with present[i] telling which are held; restores every
  // missing data packet (indices < k) in place from any k present ones.
  // false when fewer than k are present or the system does not solve.
  bool Decode(BYTE* const* pkts, const bool* present, int k, int len) const;

  // What Decode computes before touching a byte: missing data packet
  // targets[j] = sum_i rows[j * k + i] * packet sources[i]. Empty when
  // nothing is missing; false as for Decode.
  struct Recovery {
    std::vector<int> sources, targets;
    std::vector<BYTE> rows;
  };
  bool Plan(const bool* present, int k, Recovery* r) const;
  // Parity t's coefficient for data packet i of a block of k.
  BYTE Coefficient(int k, int i, int t) const { return Coef(k, i, t); }

  // Field helpers (exposed for tests).
  static BYTE Mul(BYTE a, BYTE b);
  static BYTE Exp(int e);
  // Evaluates c(x) = c[0] x^(n-1) + ... + c[n-1] at x.
  static BYTE Eval(const BYTE* c, int n, BYTE x);

 private:
  // Coefficient of parity t for data at position i of k: row (k-1-i), entry t.
  BYTE Coef(int k, int i, int t) const { return m_rows[size_t(k - 1 - i) * size_t(m_m) + size_t(t)]; }

  // Expanded multiply tables of the m x k parity matrix, built once per k.
  const BYTE* EncodeTables(int k) const;

  int m_m;
  std::vector<BYTE> m_gen;   // g(x) without its leading 1: g[0] is the x^(m-1) coefficient
  std::vector<BYTE> m_rows;  // rows j = x^(m+j) mod g(x), m bytes each, highest first
  mutable CStdMutex m_tablesLock;                                 // taken only to build
  mutable std::unique_ptr<std::atomic<const BYTE*>[]> m_tables;   // per k, or null
  mutable std::vector<std::unique_ptr<BYTE[]>> m_tableStore GUARDED_BY(m_tablesLock);
};
