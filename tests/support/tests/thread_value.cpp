// A library with a thread-local variable, opened with dlopen by
// tsan_our_races, as the program's own library is by its starter. Its size
// is its own, so that no other allocation takes its block once freed.
extern "C" int* ThreadValue() {
  static thread_local int value[251];
  return value;
}
