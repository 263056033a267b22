#include "archive_shapes.h"

#include <new>
#include <set>

// GCC pairs the class operator delete of a throwing constructor in
// CreateObject with the global new; the pair here is the class's own.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

IMPLEMENT_SERIAL(CPt, CObject, 1)
IMPLEMENT_SERIAL(CLine, CObject, 2)
IMPLEMENT_SERIAL(CBox, CObject, 3)

namespace {
bool g_track = true;
std::set<void*>& Live() {
  static std::set<void*> live;
  return live;
}
}  // namespace

void* ShapeHeap::operator new(size_t n) {
  void* p = ::operator new(n);
  if (g_track) Live().insert(p);
  return p;
}

void ShapeHeap::operator delete(void* p) {
  if (g_track) Live().erase(p);
  ::operator delete(p);
}

void DeleteDistinct(CObList& list) {
  list.RemoveAll();
  while (!Live().empty()) delete (CObject*)*Live().begin();
}

int LiveShapes() { return (int)Live().size(); }

void TrackShapes(bool on) { g_track = on; }
