// The conference private data as the main window uses it (2,048 bytes every
// participant can write), and the name of a conference record file.
#pragma once

#include "windows.h"

#include <cstddef>
#include <string>

namespace privdata {

// Little-endian fields at these offsets.
constexpr WORD kScreenUser = 0;   // WORD: the participant broadcasting the screen, 0 none
constexpr WORD kScreenKey = 2;    // DWORD: that participant's screen key
constexpr WORD kScreenSize = 6;   // what a screen broadcast writes
constexpr WORD kShareUser = 6;    // WORD: the participant sharing a media file, 0 none
constexpr WORD kShareKey = 8;     // DWORD: that participant's stream key
constexpr WORD kShareFlag = 12;   // BYTE: 1 while the share runs
constexpr WORD kShareSize = 7;    // what a media share writes
constexpr WORD kBannerLength = 13;  // BYTE n, then n bytes of banner text
constexpr WORD kBannerText = 14;
constexpr WORD kSize = 2048;

}  // namespace privdata

// Longest path the record file may have, its terminating zero not counted.
constexpr size_t kMaxRecordPath = 259;

// "<name>_<YYYYMMDDhhmmss>.zelv" from the 64-byte conference name (which
// need not end in a zero) and the time, into out. The name is made one
// safe file-name part: at most 64 bytes, '/', '\', ':' and control
// characters replaced by '_'. Returns FALSE (out empty) for a name that is
// "." or "..".
BOOL MakeRecordFileName(const char (&szConfName)[64], const SYSTEMTIME& time, char* out, size_t outSize);

// "<folder>\<file>" into out (MAX_PATH bytes) with folder made absolute
// without changing the working folder; FALSE when the result would be
// kMaxRecordPath + 1 characters or more.
BOOL ComposeRecordPath(const char* szFolder, const char* szFile, char* out, size_t outSize);

// What private data written at wOffset does to the banner: 0 nothing,
// 1 clear it, 2 show *pText. Only offset 13 with data acts; length 1 with
// a zero byte clears; a length of 2 to 259 shows the bytes after the length
// byte, at most wLength - 1 of them whatever the length byte claims, up to
// the first zero.
int BannerFromPrivateData(WORD wOffset, WORD wLength, const BYTE* pData, std::string* pText);
