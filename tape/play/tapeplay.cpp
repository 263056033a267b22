#include "tapeplay.h"

#include "OrvRecRdr.h"

using tapeplay::OrvRecRdr;

namespace {
OrvRecRdr* R(HRECREADER h) { return static_cast<OrvRecRdr*>(h); }
}  // namespace

void OrvRecRdr_Close(HRECREADER h) {
  if (!h) return;
  R(h)->Close();
  delete R(h);
}

HRECREADER OrvRecRdr_Open(const char* path, RecReadCallback callback, DWORD_PTR user) {
  return OrvRecRdr::Open(path, callback, user);
}

BOOL OrvRecRdr_GetDuration(HRECREADER h, DWORD* duration) {
  if (!h || !duration) return 0;
  *duration = R(h)->Duration();
  return 1;
}

BOOL OrvRecRdr_GetFileInfo(HRECREADER h, REC_FILE_INFO* info) {
  if (!h || !info) return 0;
  R(h)->GetFileInfo(info);
  return 1;
}

BOOL OrvRecRdr_GetStreamCount(HRECREADER h, WORD* count) {
  if (!h || !count) return 0;
  *count = R(h)->StreamCount();
  return 1;
}

BOOL OrvRecRdr_GetStream(HRECREADER h, WORD n, REC_STREAM_TYPE* type) {
  if (!h || !type) return 0;
  return R(h)->GetStream(n, type);
}

BOOL OrvRecRdr_Play(HRECREADER h) { return h ? R(h)->Play() : 0; }

BOOL OrvRecRdr_Seek(HRECREADER h, DWORD playTimeMs) { return h ? R(h)->Seek(playTimeMs) : 0; }

BOOL OrvRecRdr_Pause(HRECREADER h) { return h ? R(h)->Pause() : 0; }

BOOL OrvRecRdr_Stop(HRECREADER h) { return h ? R(h)->Stop() : 0; }

BOOL OrvRecRdr_StopIf(HRECREADER h, BOOL flag) { return h && flag ? R(h)->Stop() : 0; }
