// The file-transfer library's functions as the file-transfer window calls
// them: the exports of libparcelnet.so, loaded on the first call (the
// library writes to the console from its load); a missing library answers
// every start with 0 (no task) and every status with 0.
#pragma once

#include "parcelnet.h"

struct FtpCalls {
  int (*SendFile)(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int);
  int (*RecFile)(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int, uint16_t);
  int (*GetSendStatus)(int, int*, int*, int*);
  int (*GetRecvStatus)(int, int*, int*, int*);
  int (*StopSend)(int);
  int (*StopRec)(int);
};

const FtpCalls& Ftp();
