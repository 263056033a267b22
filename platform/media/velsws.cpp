// The padded picture buffers VelSwsScalePacked converts in place: a table of
// the live ones, looked up by address, and the memory of the last ones to
// go, kept for the next of a like size: a file opened again, or its next
// stream thread, then reuses pages already faulted in.
#include "velsws.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex& TableLock() {
  static auto* m = new std::mutex;  // kept for buffers that go at exit
  return *m;
}
// First byte -> capacity, of every live buffer (its padding not counted).
std::map<const uint8_t*, size_t>& Table() {
  static auto* t = new std::map<const uint8_t*, size_t>;  // outlives buffers freed at exit
  return *t;
}

struct Spare {
  uint8_t* data;
  size_t capacity;
};
constexpr size_t kSpares = 2;
std::vector<Spare>& Spares() {
  static auto* s = new std::vector<Spare>;
  return *s;
}

}  // namespace

bool VelSwsRoomBehind(const uint8_t* p, size_t bytes) {
  std::lock_guard<std::mutex> g(TableLock());
  const auto& t = Table();
  auto it = t.upper_bound(p);
  if (it == t.begin()) return false;
  --it;
  const auto start = reinterpret_cast<uintptr_t>(it->first), at = reinterpret_cast<uintptr_t>(p);
  return at - start <= it->second && bytes <= it->second - (at - start);
}

VelSwsPaddedBuffer::~VelSwsPaddedBuffer() {
  if (!data_) return;
  uint8_t* drop = data_;
  {
    std::lock_guard<std::mutex> g(TableLock());
    Table().erase(data_);
    auto& spares = Spares();
    if (spares.size() == kSpares) {
      drop = spares.front().data;
      spares.erase(spares.begin());
    } else {
      drop = nullptr;
    }
    spares.push_back({data_, capacity_});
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
    std::lock_guard<std::mutex> g(TableLock());
    auto& spares = Spares();
    for (auto it = spares.begin(); it != spares.end(); ++it)
      if (it->capacity >= bytes && it->capacity / 2 <= bytes) {
        fresh = it->data;
        capacity = it->capacity;
        spares.erase(it);
        break;
      }
  }
  if (fresh)
    std::memset(fresh, 0, bytes);
  else if (!(fresh = static_cast<uint8_t*>(std::calloc(capacity + kVelSwsPadding, 1))))
    return nullptr;
  {
    std::lock_guard<std::mutex> g(TableLock());
    if (data_) Table().erase(data_);
    Table()[fresh] = capacity;
  }
  std::free(data_);
  data_ = fresh;
  size_ = bytes;
  capacity_ = capacity;
  return data_;
}
