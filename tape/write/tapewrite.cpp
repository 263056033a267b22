#include "tapewrite.h"

#include "OrvRecWtr.h"

using tapewrite::OrvRecWtr;

BOOL OrvRecWtr_IsEqual(DWORD a, DWORD b) { return a == b ? 1 : 0; }

BOOL OrvRecWtr_AStreTp(HRECWRITER h, const REC_STREAM_TYPE* type) {
  return h ? static_cast<OrvRecWtr*>(h)->Rec().AStreTp(type) : 0;
}

HRECWRITER OrvRecWtr_Create(const char* path) { return OrvRecWtr::Create(path); }

BOOL OrvRecWtr_SetFile(HRECWRITER h, const REC_FILE_INFO* info) {
  return h ? static_cast<OrvRecWtr*>(h)->Rec().SetFile(info) : 0;
}

int OrvRecWtr_Write(HRECWRITER h, WORD id, DWORD flags, const void* data, WORD len) {
  return h ? static_cast<OrvRecWtr*>(h)->Write(id, flags, data, len) : 0;
}

void OrvRecWtr_Close(HRECWRITER h) {
  if (!h) return;
  OrvRecWtr* w = static_cast<OrvRecWtr*>(h);
  w->Close();
  delete w;
}
