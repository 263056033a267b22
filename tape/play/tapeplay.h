// tapeplay: opens a conference record file (".zelv") and plays it: every
// data record, in file order, goes to the caller's callback on the reader's
// play thread once its time comes due on the system clock (never early; a
// late play thread delivers overdue records back to back). After the last
// record of a pass the callback gets one end-of-data call: stream id 0,
// flags 0, null payload, length 0, time 0.
//
// Delivery starts paused: OrvRecRdr_Play starts or resumes it. Seek and Stop
// leave it paused. The callback must not call the reader's own functions
// (they wait for the play thread). A null handle makes every function return 0.
#pragma once

#include "../RecFormat.h"

#define TAPEPLAY_API extern "C" __attribute__((visibility("default")))

typedef void* HRECREADER;
// user value, stream id, flags, payload, payload length, record time (ms); the result is ignored.
typedef int (*RecReadCallback)(DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD time);

TAPEPLAY_API void OrvRecRdr_Close(HRECREADER h);
TAPEPLAY_API HRECREADER OrvRecRdr_Open(const char* path, RecReadCallback callback, DWORD_PTR user);
TAPEPLAY_API BOOL OrvRecRdr_GetDuration(HRECREADER h, DWORD* duration);
TAPEPLAY_API BOOL OrvRecRdr_GetFileInfo(HRECREADER h, REC_FILE_INFO* info);
TAPEPLAY_API BOOL OrvRecRdr_GetStreamCount(HRECREADER h, WORD* count);
// Fills id and description of the stream whose id is n; 0 when there is none.
TAPEPLAY_API BOOL OrvRecRdr_GetStream(HRECREADER h, WORD n, REC_STREAM_TYPE* type);
TAPEPLAY_API BOOL OrvRecRdr_Play(HRECREADER h);
// Pauses, then moves to the index entry covering the play time; 0 when no entry covers it.
TAPEPLAY_API BOOL OrvRecRdr_Seek(HRECREADER h, DWORD playTimeMs);
TAPEPLAY_API BOOL OrvRecRdr_Pause(HRECREADER h);
TAPEPLAY_API BOOL OrvRecRdr_Stop(HRECREADER h);
TAPEPLAY_API BOOL OrvRecRdr_StopIf(HRECREADER h, BOOL flag);
