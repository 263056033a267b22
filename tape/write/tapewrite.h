// tapewrite: writes one conference record file (".zelv") per handle.
//
// Calling order: OrvRecWtr_Create; OrvRecWtr_SetFile and one
// OrvRecWtr_AStreTp per stream; any number of OrvRecWtr_Write from any
// threads; OrvRecWtr_Close once. Write only queues (it waits while all 100
// buffers are queued); the writer thread stores the records, stamps them
// with the time since the first record stored, and makes an index entry
// every second. A stream's records are stored from its first start record
// (flags bit 0) on. A null handle makes every function return 0.
#pragma once

#include "../RecFormat.h"

#define TAPEWRITE_API extern "C" __attribute__((visibility("default")))

typedef void* HRECWRITER;

TAPEWRITE_API BOOL OrvRecWtr_IsEqual(DWORD a, DWORD b);
TAPEWRITE_API BOOL OrvRecWtr_AStreTp(HRECWRITER h, const REC_STREAM_TYPE* type);
TAPEWRITE_API HRECWRITER OrvRecWtr_Create(const char* path);
TAPEWRITE_API BOOL OrvRecWtr_SetFile(HRECWRITER h, const REC_FILE_INFO* info);
// Returns len when queued, 0 when refused (payload over 8,294 bytes, or closing).
TAPEWRITE_API int OrvRecWtr_Write(HRECWRITER h, WORD id, DWORD flags, const void* data, WORD len);
// Stores every record queued so far, closes the file; the handle is invalid afterwards.
TAPEWRITE_API void OrvRecWtr_Close(HRECWRITER h);
