// The handle table of the window manager's windows and menus and of GDI's
// objects. Each owned object sits in a slot; its handle is the slot number
// (the low IndexBits, never 0) with the slot's generation above it. Freeing
// an object moves its slot to the next generation, so a stale handle finds
// an empty slot or another generation and is refused; freed slots are used
// again oldest first, so a value comes back only after its slot has served
// 2^GenBits - 1 more objects. Handles fit IndexBits + GenBits bits (at most
// 32, so they survive a DWORD). Not locked: its owner's lock guards it.
// Not a Windows API. (The kernel's objects keep their own table: several
// handles may share one object there, and values are never reused.)
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace velmora {

template <class T, unsigned IndexBits, unsigned GenBits>
class HandleTable {
  static_assert(IndexBits > 0 && GenBits > 0 && IndexBits + GenBits <= 32);

 public:
  static constexpr uint32_t kIndexMask = (1u << IndexBits) - 1;
  static constexpr uint32_t kGenMask = (1u << GenBits) - 1;

  // The new object's handle; 0 (object dropped) when every slot is taken.
  uintptr_t Add(std::unique_ptr<T> obj) {
    uint32_t idx;
    if (!m_free.empty()) {
      idx = m_free.front();
      m_free.pop_front();
    } else {
      if (m_slots.size() > kIndexMask) return 0;
      idx = uint32_t(m_slots.size());
      m_slots.emplace_back();
    }
    Slot& s = m_slots[idx];
    s.obj = std::move(obj);
    return (uintptr_t(s.gen) << IndexBits) | idx;
  }

  // The live object of a handle; NULL for 0, a stale or a foreign value.
  T* Find(uintptr_t h) const {
    const Slot* s = SlotOf(h);
    return s ? s->obj.get() : nullptr;
  }

  // Takes the object out (the caller destroys it, possibly outside its
  // lock); NULL for a handle Find refuses.
  std::unique_ptr<T> Remove(uintptr_t h) {
    Slot* s = const_cast<Slot*>(SlotOf(h));
    if (!s) return nullptr;
    std::unique_ptr<T> obj = std::move(s->obj);
    s->gen = (s->gen + 1) & kGenMask;
    if (s->gen == 0) s->gen = 1;
    m_free.push_back(uint32_t(h & kIndexMask));
    return obj;
  }

  // f(T*) for every live object, in slot order.
  template <class F>
  void ForEach(F f) const {
    for (const Slot& s : m_slots)
      if (s.obj) f(s.obj.get());
  }

 private:
  struct Slot {
    std::unique_ptr<T> obj;
    uint32_t gen = 1;
  };

  const Slot* SlotOf(uintptr_t h) const {
    if (uint64_t(h) >> (IndexBits + GenBits)) return nullptr;
    const uint32_t idx = uint32_t(h & kIndexMask), gen = uint32_t(h >> IndexBits);
    if (idx == 0 || idx >= m_slots.size()) return nullptr;
    const Slot& s = m_slots[idx];
    return s.obj && s.gen == gen ? &s : nullptr;
  }

  std::vector<Slot> m_slots = std::vector<Slot>(1);  // slot 0 is never used: no handle is 0
  std::deque<uint32_t> m_free;                       // freed slots, oldest first
};

}  // namespace velmora
