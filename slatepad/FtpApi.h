// The file-transfer library as the whiteboard reaches it: its exports,
// looked up by name in "parcelnet.dll" the first time a transfer starts.
// Tests may put a table of their own in its place.
#pragma once

#include <cstdint>

struct FTP_API {
    int (*SendFileEx)(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int,
                      int) = nullptr;
    int (*SendFileRaw)(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int,
                       int) = nullptr;
    int (*RecFileEx)(uint32_t, const char*, uint32_t, const char* const*, const char*, uint16_t, int, int,
                     int) = nullptr;
    int (*GetSendStatus)(int, int*, int*, int*) = nullptr;
    int (*GetRecvStatus)(int, int*, int*, int*) = nullptr;
    int (*StopSend)(int) = nullptr;
    int (*StopRec)(int) = nullptr;
    int (*SetSendFileIndex)(int, int) = nullptr;
    int (*SetRecvFileIndex)(int, int) = nullptr;
    char* (*Strlwr)(char*) = nullptr;
};

// The table; every entry is NULL when the library or an export is missing.
const FTP_API& SlateFtp();
// Tests: replaces the table (NULL returns to the library's).
void SlateFtpTest_SetApi(const FTP_API* api);

// Task status values of the file-transfer library.
#define WB_FTP_ENDED 0xF0000001u
#define WB_FTP_BADTASK 0xF0000002u
#define WB_FTP_INIT 0xF0000003u
#define WB_FTP_RUNNING 0xF0000004u
#define WB_FTP_CONNECTFAIL 0xF0000005u
