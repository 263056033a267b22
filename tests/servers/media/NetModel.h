// An in-process model of a lossy network for tests: loss (independent, or
// bursty after Gilbert-Elliott), delay with jitter, reordering and
// duplication, all drawn from one seeded generator so that every run with
// the same seed and the same traffic gives the same result.
//
//   NetModel net({.lossRate = 0.05, .meanBurst = 4, .seed = 7});
//   net.Send(bytes, nowMs);                 // may drop it
//   for (auto& p : net.Receive(nowMs)) ...  // due packets, in arrival order
//
// Gilbert-Elliott: a good state that loses nothing and a bad state that
// loses everything; P(bad -> good) = 1 / meanBurst and P(good -> bad) is
// chosen so that the long-run loss rate is lossRate. meanBurst <= 1 gives
// independent loss.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

struct NetModelConfig {
  double lossRate = 0.0;
  double meanBurst = 1.0;    // mean length of a loss burst; 1 = independent
  uint32_t delayMs = 0;      // base one-way delay
  uint32_t jitterMs = 0;     // uniform extra delay 0..jitterMs
  double reorderRate = 0.0;  // share of packets held back by reorderMs more
  uint32_t reorderMs = 0;
  double duplicateRate = 0.0;
  uint64_t seed = 1;
};

class NetModel {
 public:
  struct Packet {
    std::vector<uint8_t> data;
    uint64_t dueMs = 0;
    uint64_t order = 0;
  };

  explicit NetModel(const NetModelConfig& cfg) : m_cfg(cfg), m_rng(cfg.seed) {}

  // Decides the fate of one packet: true when the network loses it.
  bool Lose() {
    if (m_cfg.lossRate <= 0) return false;
    if (m_cfg.meanBurst <= 1.0) return Uniform() < m_cfg.lossRate;
    double pBadToGood = 1.0 / m_cfg.meanBurst;
    double pGoodToBad = m_cfg.lossRate * pBadToGood / (1.0 - m_cfg.lossRate);
    if (m_bad)
      m_bad = Uniform() >= pBadToGood;
    else
      m_bad = Uniform() < pGoodToBad;
    return m_bad;
  }

  // Queues a packet sent at nowMs unless it is lost; returns false when lost.
  bool Send(const uint8_t* data, size_t len, uint64_t nowMs) {
    ++m_sent;
    if (Lose()) {
      ++m_lost;
      return false;
    }
    Queue(data, len, nowMs);
    if (m_cfg.duplicateRate > 0 && Uniform() < m_cfg.duplicateRate) Queue(data, len, nowMs);
    return true;
  }

  // Packets due at nowMs, by due time (ties in sending order).
  std::vector<Packet> Receive(uint64_t nowMs) {
    std::vector<Packet> due;
    auto it = std::stable_partition(m_queue.begin(), m_queue.end(),
                                    [&](const Packet& p) { return p.dueMs > nowMs; });
    due.assign(std::make_move_iterator(it), std::make_move_iterator(m_queue.end()));
    m_queue.erase(it, m_queue.end());
    std::sort(due.begin(), due.end(), [](const Packet& a, const Packet& b) {
      return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    return due;
  }

  // Everything still in flight, as if time ran on.
  std::vector<Packet> Drain() { return Receive(UINT64_MAX); }

  uint64_t Sent() const { return m_sent; }
  uint64_t Lost() const { return m_lost; }
  double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng); }
  std::mt19937_64& Rng() { return m_rng; }

 private:
  void Queue(const uint8_t* data, size_t len, uint64_t nowMs) {
    Packet p;
    p.data.assign(data, data + len);
    p.dueMs = nowMs + m_cfg.delayMs;
    if (m_cfg.jitterMs) p.dueMs += m_rng() % (uint64_t(m_cfg.jitterMs) + 1);
    if (m_cfg.reorderRate > 0 && Uniform() < m_cfg.reorderRate) p.dueMs += m_cfg.reorderMs;
    p.order = m_order++;
    m_queue.push_back(std::move(p));
  }

  NetModelConfig m_cfg;
  std::mt19937_64 m_rng;
  bool m_bad = false;
  std::vector<Packet> m_queue;
  uint64_t m_order = 0;
  uint64_t m_sent = 0;
  uint64_t m_lost = 0;
};
