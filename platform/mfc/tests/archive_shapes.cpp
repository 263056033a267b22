#include "archive_shapes.h"

#include <new>
#include <set>

IMPLEMENT_SERIAL(CPt, CObject, 1)
IMPLEMENT_SERIAL(CLine, CObject, 2)
IMPLEMENT_SERIAL(CBox, CObject, 3)

namespace {
std::set<void*>& Live() {
  static std::set<void*> live;
  return live;
}
}  // namespace

void* ShapeHeap::operator new(size_t n) {
  void* p = ::operator new(n);
  Live().insert(p);
  return p;
}

void ShapeHeap::operator delete(void* p) {
  Live().erase(p);
  ::operator delete(p);
}

void DeleteDistinct(CObList& list) {
  list.RemoveAll();
  while (!Live().empty()) delete (CObject*)*Live().begin();
}

int LiveShapes() { return (int)Live().size(); }
