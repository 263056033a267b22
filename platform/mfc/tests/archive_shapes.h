// Three small serializable classes shared by the archive tests, the fuzz
// target and the benchmark: a point, a named line and a box that refers to
// another object.
#pragma once
#include <cstddef>

#include "afxcoll.h"

// Heap instances of the shapes are tracked, so that a test can free every
// object a failed load left behind (a half-read box's child, say).
struct ShapeHeap {
  static void* operator new(size_t n);
  static void operator delete(void* p);
};

class CPt : public CObject, public ShapeHeap {
  DECLARE_SERIAL(CPt)
 public:
  CPt(WORD v = 0) : x(v) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << x;
    else
      ar >> x;
  }
  WORD x;
};

class CLine : public CObject, public ShapeHeap {
  DECLARE_SERIAL(CLine)
 public:
  CLine(LPCTSTR n = "") : name(n) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << name;
    else
      ar >> name;
  }
  CString name;
};

class CBox : public CObject, public ShapeHeap {
  DECLARE_SERIAL(CBox)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << b << child;
    } else {
      ar >> b >> child;
    }
  }
  BYTE b = 0;
  CObject* child = nullptr;  // not owned
};

// Empties a loaded list and deletes every shape still on the heap.
void DeleteDistinct(CObList& list);
int LiveShapes();
// Tracking is on unless turned off (the benchmark measures without it).
void TrackShapes(bool on);
