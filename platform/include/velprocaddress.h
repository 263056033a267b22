// A function GetProcAddress found, as the type its export has.
#pragma once

#include "windows.h"

// GetProcAddress answers FARPROC, which stands for any function; only the
// caller knows the export's real type F. The cast goes through void (*)(),
// the type the compilers take as a function of unknown type, so that it says
// exactly that (a cast straight from FARPROC reads as a mismatched call).
template <class F>
F ProcAs(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}
