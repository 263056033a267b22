#include "FecPacketEncoder.h"

#include <cstring>

CFecPacketEncoder::CFecPacketEncoder(int n, int k, int size)
    : m_k(k),
      m_m(n - k),
      m_size(size),
      m_bValid(k >= 1 && k <= 32 && n - k >= 1 && n - k <= 32 && size >= 1 && size <= 512),
      m_nLimit(m_bValid ? (m_m + k - 1) / k : 0) {
  if (!m_bValid) return;
  m_code = std::make_unique<CRsCode>(m_m);
  for (int i = 0; i < k; ++i) m_slots.push_back(std::make_unique<CFecPacket>(size));
  for (int i = 0; i < m_nLimit; ++i) m_out.push_back(std::make_unique<CFecPacket>(size));
  m_outPtrs.resize(size_t(m_nLimit));
}

CFecPacketEncoder::~CFecPacketEncoder() = default;

CFecPacketEncoder::Pending* CFecPacketEncoder::NewPending() {
  std::unique_ptr<Pending> p;
  if (!m_spare.empty()) {
    p = std::move(m_spare.back());
    m_spare.pop_back();
  } else {
    p = std::make_unique<Pending>();
    for (int j = 0; j < m_m; ++j) p->parity.push_back(std::make_unique<CFecPacket>(m_size));
  }
  p->next = 0;
  m_pending.push_back(std::move(p));
  return m_pending.back().get();
}

BOOL CFecPacketEncoder::Encode(CFecPacket* in, CFecPacket** data, CFecPacket*** parity, int* parityCount) {
  if (!m_bValid || !in) return FALSE;
  int len = in->GetLength();
  if (m_nLength < 0) {
    if (len < 1 || len > m_size) return FALSE;
  } else if (len != m_nLength) {
    return FALSE;
  }

  if (m_nIndex == 0 && m_dwCounter > 0) {
    WORD prev = WORD(m_dwCounter - 1);
    const BYTE* d[32];
    for (int i = 0; i < m_k; ++i) {
      FecHead h = FecHeadUnpack(m_slots[size_t(i)]->GetHead());
      if (h.block != prev || h.index != i) return FALSE;
      d[i] = m_slots[size_t(i)]->GetPayload();
    }
    Pending* p = NewPending();
    p->block = prev;
    BYTE* par[32];
    for (int j = 0; j < m_m; ++j) {
      CFecPacket* pk = p->parity[size_t(j)].get();
      pk->SetLength(m_nLength);
      pk->SetHead(FecHeadPack({prev, m_k + j, m_m, m_k}));
      par[j] = pk->GetPayload();
    }
    m_code->Encode(d, m_k, par, m_nLength);
  }

  if (m_nLength < 0) m_nLength = len;
  CFecPacket* slot = m_slots[size_t(m_nIndex)].get();
  std::memcpy(slot->GetPayload(), in->GetPayload(), size_t(len));
  slot->SetLength(len);
  slot->SetHead(FecHeadPack({WORD(m_dwCounter), m_nIndex, m_m, m_k}));
  in->SetHead(slot->GetHead());

  *parityCount = ReleaseParity();
  *data = slot;
  *parity = m_outPtrs.data();
  if (++m_nIndex == m_k) {
    m_nIndex = 0;
    ++m_dwCounter;
  }
  return TRUE;
}

int CFecPacketEncoder::ReleaseParity() {
  int count = 0;
  for (size_t i = 0; i < m_pending.size();) {
    if (m_pending[i]->next >= m_m) {
      m_spare.push_back(std::move(m_pending[i]));
      m_pending.erase(m_pending.begin() + long(i));
    } else {
      ++i;
    }
  }
  if (int(m_pending.size()) <= m_nLimit) {
    for (auto& p : m_pending) {
      if (count >= m_nLimit) break;
      CFecPacket* out = m_out[size_t(count)].get();
      out->CopyFrom(*p->parity[size_t(p->next++)]);
      m_outPtrs[size_t(count++)] = out;
    }
  }
  return count;
}
