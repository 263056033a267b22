// A thread's few last answers to a lookup, kept while an epoch stays as it
// was when they were given: whoever changes what the lookup reads bumps the
// epoch, and the next question is asked again. Small and searched in order,
// for lookups made many times in a row for the same few keys.
#pragma once

#include <cstdint>

namespace velmora {

template <class Key, class Value, int N = 4>
class RecentAnswers {
 public:
  // The answer kept for `key` under `epoch`, if any.
  bool Find(uint64_t epoch, Key key, Value* value) const {
    if (epoch_ != epoch) return false;
    for (int i = 0; i < filled_; ++i)
      if (keys_[i] == key) {
        *value = values_[i];
        return true;
      }
    return false;
  }

  // Keeps an answer given under `epoch`, in place of the oldest; answers of
  // an earlier epoch are forgotten.
  void Remember(uint64_t epoch, Key key, Value value) {
    if (epoch_ != epoch) *this = RecentAnswers{};
    epoch_ = epoch;
    keys_[next_] = key;
    values_[next_] = value;
    next_ = (next_ + 1) % N;
    if (filled_ < N) ++filled_;
  }

 private:
  Key keys_[N] = {};
  Value values_[N] = {};
  uint64_t epoch_ = ~0ull;
  int next_ = 0;
  int filled_ = 0;  // slots holding an answer: an empty one answers nothing
};

}  // namespace velmora
