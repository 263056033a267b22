// The conference record file (".zelv"): every record as it lies on disk.
// All integers are little-endian, all positions unsigned 32-bit offsets from
// the start of the file, all times milliseconds since the first data record.
//
//   0                 REC_FILE_HEADER (344)
//   344               REC_STREAM_ENTRY of the index stream (id 1)
//   414 + 70 * k      REC_STREAM_ENTRY of the k-th recorded stream
//   P1 = 414 + 70 * n first REC_INDEX_BLOCK (24,000)
//   P1 + 24,000       data records, later index blocks inline between them
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

enum REC_STREAM_ID : WORD {
  REC_STREAM_INDEX = 1,
  REC_STREAM_AUDIO = 2,
  REC_STREAM_VIDEO = 3,
  REC_STREAM_SCREEN = 5,
  REC_STREAM_COMMAND = 6,
  REC_STREAM_MEDIA = 7,
};

// Record flags bit 0: the stream may begin here.
#define REC_FLAG_START 0x00000001u

constexpr DWORD REC_HEADER_SIZE = 344;
constexpr DWORD REC_STREAM_ENTRY_SIZE = 70;
constexpr DWORD REC_FIRST_STREAM_POS = REC_HEADER_SIZE + REC_STREAM_ENTRY_SIZE;  // 414
constexpr DWORD REC_MAX_HEADER_AREA = 4000;  // header plus stream table a reader accepts
constexpr DWORD REC_MAX_STREAMS = (REC_MAX_HEADER_AREA - REC_FIRST_STREAM_POS) / REC_STREAM_ENTRY_SIZE;  // 51
constexpr DWORD REC_DATA_HEADER_SIZE = 12;
constexpr DWORD REC_MAX_PAYLOAD = 8294;
constexpr DWORD REC_MAX_RECORD = REC_DATA_HEADER_SIZE + REC_MAX_PAYLOAD;  // 8,306
constexpr DWORD REC_INDEX_BLOCK_SIZE = 24000;
constexpr DWORD REC_INDEX_HEADER_SIZE = 20;
constexpr DWORD REC_INDEX_ENTRY_SIZE = 16;
constexpr DWORD REC_INDEX_MAX_ENTRIES = 1498;
// Positions are set with a signed 32-bit seek: a record file stays below 2^31 bytes.
constexpr DWORD REC_MAX_FILE_SIZE = 0x7FFFFFFFu;

inline constexpr DWORD RecFirstIndexPos(DWORD nStreams) { return REC_FIRST_STREAM_POS + REC_STREAM_ENTRY_SIZE * nStreams; }

#pragma pack(push, 1)

struct REC_FILE_HEADER {
  DWORD dwFirstIndexPos;  // 344 until the first data record, then P1
  DWORD dwPlayDuration;   // time of the last data record written
  DWORD dwWord0;          // caller word 0
  char szText[4][64];
  DWORD ConfID;
  char ConfName[64];
  LONG lCreateTime;  // seconds since 1970, set once at creation
  DWORD dwLastWord;  // caller's last word
};
static_assert(sizeof(REC_FILE_HEADER) == 344, "REC_FILE_HEADER size");
static_assert(offsetof(REC_FILE_HEADER, dwPlayDuration) == 4 && offsetof(REC_FILE_HEADER, dwWord0) == 8 &&
                  offsetof(REC_FILE_HEADER, szText) == 12 && offsetof(REC_FILE_HEADER, ConfID) == 268 &&
                  offsetof(REC_FILE_HEADER, ConfName) == 272 && offsetof(REC_FILE_HEADER, lCreateTime) == 336 &&
                  offsetof(REC_FILE_HEADER, dwLastWord) == 340,
              "REC_FILE_HEADER layout");

// What the caller gives the writer and gets back from the reader.
struct REC_FILE_INFO {
  DWORD dwWord0;
  char szText[4][64];
  DWORD ConfID;
  char ConfName[64];
  DWORD dwLastWord;
};
static_assert(sizeof(REC_FILE_INFO) == 332, "REC_FILE_INFO size");
static_assert(offsetof(REC_FILE_INFO, szText) == 4 && offsetof(REC_FILE_INFO, ConfID) == 260 &&
                  offsetof(REC_FILE_INFO, ConfName) == 264 && offsetof(REC_FILE_INFO, dwLastWord) == 328,
              "REC_FILE_INFO layout");

struct REC_STREAM_ENTRY {
  DWORD dwLen;  // always 70
  WORD wID;
  char szDesc[64];
};
static_assert(sizeof(REC_STREAM_ENTRY) == 70, "REC_STREAM_ENTRY size");
static_assert(offsetof(REC_STREAM_ENTRY, wID) == 4 && offsetof(REC_STREAM_ENTRY, szDesc) == 6, "REC_STREAM_ENTRY layout");

// The caller's form of a stream entry.
struct REC_STREAM_TYPE {
  WORD wID;
  char szDesc[64];
};
static_assert(sizeof(REC_STREAM_TYPE) == 66, "REC_STREAM_TYPE size");

struct REC_DATA_HEADER {
  WORD wID;
  WORD wLen;  // 12 + payload length
  DWORD dwFlags;
  DWORD dwTime;
};
static_assert(sizeof(REC_DATA_HEADER) == REC_DATA_HEADER_SIZE, "REC_DATA_HEADER size");
static_assert(offsetof(REC_DATA_HEADER, wLen) == 2 && offsetof(REC_DATA_HEADER, dwFlags) == 4 &&
                  offsetof(REC_DATA_HEADER, dwTime) == 8,
              "REC_DATA_HEADER layout");

struct REC_INDEX_HEADER {
  WORD wID;      // 1
  DWORD dwLen;   // 24,000; its low half reads as a data record's length
  WORD wCount;   // entries, 0 to 1,498
  DWORD dwNext;  // position of the next block, 0 while there is none
  DWORD dwStart;
  DWORD dwEnd;
};
static_assert(sizeof(REC_INDEX_HEADER) == REC_INDEX_HEADER_SIZE, "REC_INDEX_HEADER size");
static_assert(offsetof(REC_INDEX_HEADER, dwLen) == 2 && offsetof(REC_INDEX_HEADER, wCount) == 6 &&
                  offsetof(REC_INDEX_HEADER, dwNext) == 8 && offsetof(REC_INDEX_HEADER, dwStart) == 12 &&
                  offsetof(REC_INDEX_HEADER, dwEnd) == 16,
              "REC_INDEX_HEADER layout");

struct REC_INDEX_ENTRY {
  DWORD dwNo;        // from 1, running on across blocks
  DWORD dwPrevTime;  // time of the previous entry (entry 1: its own)
  DWORD dwTime;
  DWORD dwPos;  // where the next thing written after this entry begins
};
static_assert(sizeof(REC_INDEX_ENTRY) == REC_INDEX_ENTRY_SIZE, "REC_INDEX_ENTRY size");

struct REC_INDEX_BLOCK {
  REC_INDEX_HEADER hdr;
  REC_INDEX_ENTRY entry[REC_INDEX_MAX_ENTRIES];
  BYTE pad[REC_INDEX_BLOCK_SIZE - REC_INDEX_HEADER_SIZE - REC_INDEX_MAX_ENTRIES * REC_INDEX_ENTRY_SIZE];
};
static_assert(sizeof(REC_INDEX_BLOCK) == REC_INDEX_BLOCK_SIZE, "REC_INDEX_BLOCK size");
static_assert(REC_INDEX_HEADER_SIZE + (REC_INDEX_MAX_ENTRIES + 1) * REC_INDEX_ENTRY_SIZE > REC_INDEX_BLOCK_SIZE,
              "a 1,499th entry would not fit");

#pragma pack(pop)
