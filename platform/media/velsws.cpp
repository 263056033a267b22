// The padded picture buffers VelSwsScalePacked converts in place: a table of
// the live ones, looked up by address, and the memory of the last ones to
// go, kept for the next of a like size: a file opened again, or its next
// stream thread, then reuses pages already faulted in.
#include "velsws.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "critsec.h"

namespace {

struct Spare {
  uint8_t* data;
  size_t capacity;
};
constexpr size_t kSpares = 2;

struct Padded {
  CStdMutex mu;
  // First byte -> capacity, of every live buffer (its padding not counted).
  std::map<const uint8_t*, size_t> table GUARDED_BY(mu);
  std::vector<Spare> spares GUARDED_BY(mu);
};
Padded& State() {
  static auto* s = new Padded;  // outlives buffers freed at exit
  return *s;
}

}  // namespace

bool VelSwsRoomBehind(const uint8_t* p, size_t bytes) {
  Padded& s = State();
  CMutexScope g(s.mu);
  auto it = s.table.upper_bound(p);
  if (it == s.table.begin()) return false;
  --it;
  const auto start = reinterpret_cast<uintptr_t>(it->first), at = reinterpret_cast<uintptr_t>(p);
  return at - start <= it->second && bytes <= it->second - (at - start);
}

VelSwsPaddedBuffer::~VelSwsPaddedBuffer() {
  if (!data_) return;
  uint8_t* drop = data_;
  {
    Padded& s = State();
    CMutexScope g(s.mu);
    s.table.erase(data_);
    if (s.spares.size() == kSpares) {
      drop = s.spares.front().data;
      s.spares.erase(s.spares.begin());
    } else {
      drop = nullptr;
    }
    s.spares.push_back({data_, capacity_});
  }
  std::free(drop);
}

uint8_t* VelSwsPaddedBuffer::Resize(size_t bytes) {
  if (bytes <= capacity_) {
    if (bytes != size_) std::memset(data_, 0, bytes);
    size_ = bytes;
    return data_;
  }
  uint8_t* fresh = nullptr;
  size_t capacity = bytes;
  {
    // A spare no more than twice the size asked for.
    Padded& s = State();
    CMutexScope g(s.mu);
    for (auto it = s.spares.begin(); it != s.spares.end(); ++it)
      if (it->capacity >= bytes && it->capacity / 2 <= bytes) {
        fresh = it->data;
        capacity = it->capacity;
        s.spares.erase(it);
        break;
      }
  }
  if (fresh)
    std::memset(fresh, 0, bytes);
  else if (!(fresh = static_cast<uint8_t*>(std::calloc(capacity + kVelSwsPadding, 1))))
    return nullptr;
  {
    Padded& s = State();
    CMutexScope g(s.mu);
    if (data_) s.table.erase(data_);
    s.table[fresh] = capacity;
  }
  std::free(data_);
  data_ = fresh;
  size_ = bytes;
  capacity_ = capacity;
  return data_;
}
