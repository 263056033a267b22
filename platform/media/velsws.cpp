// The padded picture buffers VelSwsScalePacked converts in place: a table of
// the live ones, looked up by address.
#include "velsws.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
// First byte -> capacity, of every live buffer (its padding not counted).
std::map<const uint8_t*, size_t>& Table() {
  static auto* t = new std::map<const uint8_t*, size_t>;  // outlives buffers freed at exit
  return *t;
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
  {
    std::lock_guard<std::mutex> g(TableLock());
    Table().erase(data_);
  }
  std::free(data_);
}

uint8_t* VelSwsPaddedBuffer::Resize(size_t bytes) {
  if (bytes <= capacity_) {
    if (bytes != size_) std::memset(data_, 0, bytes);
    size_ = bytes;
    return data_;
  }
  uint8_t* fresh = static_cast<uint8_t*>(std::calloc(bytes + kVelSwsPadding, 1));
  if (!fresh) return nullptr;
  {
    std::lock_guard<std::mutex> g(TableLock());
    if (data_) Table().erase(data_);
    Table()[fresh] = bytes;
  }
  std::free(data_);
  data_ = fresh;
  size_ = capacity_ = bytes;
  return data_;
}
