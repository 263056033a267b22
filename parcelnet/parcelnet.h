// parcelnet: file transfers between the local disk and the conference's
// file server, as tasks.
//
// A start call creates a task with two threads of its own that connects,
// reconnects and transfers by itself; the caller polls its status and stops
// it exactly once. Send tasks have ids 1, 2, 3, ...; receive tasks -3, -4,
// ...; 0 means the start was refused. Ids are not reused.
//
//   int id = Ftp_RecFile(0, fileId, pwd, paths, "10.0.0.5", 8600, 2, 0, peer);
//   for (;;) {   // e.g. every 100 ms
//       int index = 0, percent = 0, done = 0;
//       int r = Ftp_GetRecvStatus(id, &index, &percent, &done);
//       if (r == (int)FTP_STATUS_INIT || r == (int)FTP_STATUS_RUNNING) continue;
//       break;   // CONNECTFAIL, or the done count of an ended task
//   }
//   Ftp_StopRec(id);   // stops the threads and frees the task
//
// The status calls return FTP_STATUS_INIT / FTP_STATUS_RUNNING while the
// task works, FTP_STATUS_CONNECTFAIL when the server could not be reached,
// FTP_STATUS_BADTASK when no file is chosen yet, and the number of files
// completed once the task has ended. 0 for an unknown id (outputs left
// alone). Every call may be made from any thread.
#pragma once

#include <cstdint>

#define FTP_STATUS_ENDED 0xF0000001u
#define FTP_STATUS_BADTASK 0xF0000002u
#define FTP_STATUS_INIT 0xF0000003u
#define FTP_STATUS_RUNNING 0xF0000004u
#define FTP_STATUS_CONNECTFAIL 0xF0000005u
typedef uint32_t FTP_STATUS;

#define PARCELNET_API extern "C" __attribute__((visibility("default")))

// Returns b.
PARCELNET_API int Ftp_Test(int a, int b);
PARCELNET_API int Ftp_GetSendStatus(int taskId, int* index, int* percent, int* doneCount);
PARCELNET_API int Ftp_GetRecvStatus(int taskId, int* index, int* percent, int* doneCount);
// szFileId: 16 bytes. lpszlocalfile: filecount paths, each shorter than 260
// characters; szServerIp: dotted address or host name, shorter than 32.
// cmpFlag: send = upload a JPEG made from each file; receive = the data is
// gzip and is decoded into the path.
PARCELNET_API int Ftp_SendFile(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd,
                               const char* const* lpszlocalfile, const char* szServerIp, uint16_t port,
                               int filecount, int cmpFlag);
PARCELNET_API int Ftp_RecFile(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd,
                              const char* const* lpszlocalfile, const char* szServerIp, uint16_t port,
                              int filecount, int cmpFlag, uint16_t peerId);
PARCELNET_API int Ftp_StopSend(int taskId);
PARCELNET_API int Ftp_StopRec(int taskId);
// mode: 0 sequential, non-zero on request (files named with Ftp_Set*FileIndex).
PARCELNET_API int Ftp_RecFileEx(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd,
                                const char* const* lpszlocalfile, const char* szServerIp, uint16_t port,
                                int filecount, int cmpFlag, int mode);
PARCELNET_API int Ftp_SetRecvFileIndex(int taskId, int index);
PARCELNET_API int Ftp_SendFileEx(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd,
                                 const char* const* lpszlocalfile, const char* szServerIp, uint16_t port,
                                 int filecount, int cmpFlag, int mode);
PARCELNET_API int Ftp_SetSendFileIndex(int taskId, int index);
// Never converts; its requests carry the convert byte 0.
PARCELNET_API int Ftp_SendFileRaw(uint32_t ConfiD, const char* szFileId, uint32_t dwFilepWd,
                                  const char* const* lpszlocalfile, const char* szServerIp, uint16_t port,
                                  int filecount, int cmpFlag, int mode);
// Lower-cases the upper-case letters of s in place; returns s.
PARCELNET_API char* strlwr(char* s);
