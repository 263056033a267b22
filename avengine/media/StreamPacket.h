// Stream packets exchanged with the media stream server: the common head,
// the kinds, the FEC heads and the audio loss report. The same bytes go over
// UDP, through the control-link relay, into the record sink and into record
// files, so every record here keeps its exact byte layout.
//
// Packets are built in place: packetizers write the head into the bytes
// that precede the payload in their buffer, so producers leave
// STREAM_HEAD_ROOM writable bytes in front of the data they hand over.
//
// Reading: call StreamPacketCheck() before touching any field of a received
// packet; it tells whether the packet is long enough for its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "windef.h"

// Room the producers of coded frames and audio payloads leave in front of
// the data for the heads written in place.
constexpr int STREAM_HEAD_ROOM = 64;

enum : BYTE {
  ST_PACKET_HELLO = 1,
  ST_PACKET_VIDEO = 3,
  ST_PACKET_AUDIO = 4,
  ST_PACKET_LOSS_REPORT = 5,
};

#pragma pack(push, 1)

// Common head of every stream packet (hello uses 3 bytes, FEC video 5).
struct ST_MEDIA_PACKET_HEAD {
  BYTE bType;
  WORD wMediaID;
  BYTE bFlags;
  WORD wParam;  // video: bMainNum | bSubNum << 8; audio: sequence
};
static_assert(sizeof(ST_MEDIA_PACKET_HEAD) == 6);

// Statistics an audio receiver keeps per source and sends back.
struct AUDIO_LOSS_STATS {
  BYTE reserved1[16];
  DWORD dwLastSeq;
  DWORD dwBufferedFrames;
  BYTE bLossPercent;
  BYTE bMaxGap;
  BYTE reserved2[6];
};
static_assert(sizeof(AUDIO_LOSS_STATS) == 32);
static_assert(offsetof(AUDIO_LOSS_STATS, bLossPercent) == 24);

struct ST_MEDIA_LOSS_REPORT {
  BYTE bType;            // 5
  WORD wMediaID;         // the reported audio sender
  WORD wReporterID;      // the receiver that reports
  WORD wStatsLen;        // 32
  AUDIO_LOSS_STATS Stats;
};
static_assert(sizeof(ST_MEDIA_LOSS_REPORT) == 39);

// Payload of a video FEC data packet: up to three frame pieces.
struct FEC_BLOCK {
  BYTE bPieceCount;   // bits 0-1
  WORD wPackSize1;    // bits 0-9, piece head included
  WORD wPackSize2;
  WORD wPackSize3;
  BYTE Data[505];
};
static_assert(sizeof(FEC_BLOCK) == 512);

// Head of one piece inside an FEC_BLOCK.
struct FEC_PIECE_HEAD {
  BYTE MainNo;
  BYTE SubNo;       // bits 0-6 piece index, bit 7 bEnd
  DWORD dwTimeStamp;
};
static_assert(sizeof(FEC_PIECE_HEAD) == 6);

#pragma pack(pop)

// Video flags (byte 3).
constexpr BYTE ST_VIDEO_FLAG_FEC = 0x01;
constexpr BYTE ST_VIDEO_FLAG_FIRST = 0x02;  // plain piece: first of frame; FEC: key frame
constexpr BYTE ST_VIDEO_FLAG_LAST = 0x04;

constexpr int ST_HELLO_SIZE = 3;
constexpr int ST_MEDIA_HEAD_SIZE = 6;
constexpr int ST_FEC_VIDEO_HEAD_SIZE = 5;
constexpr int ST_VIDEO_PIECE_DATA = 1394;       // data bytes of a full plain piece
constexpr int ST_VIDEO_PIECE_MAX = 1400;        // largest plain video packet
constexpr int ST_AUDIO_PAYLOAD_MAX = 1896;
constexpr int ST_LOSS_REPORT_SIZE = 39;
constexpr int FEC_PACKET_HEAD_SIZE = 4;
constexpr int FEC_VIDEO_PACK_SIZE = 512;

// FEC_PACKET_HEAD: one little-endian 32-bit word in front of each FEC packet.
struct FecHead {
  WORD block = 0;  // bits 0-15
  int index = 0;   // bits 16-21
  int m = 1;       // bits 22-26 hold m - 1
  int k = 1;       // bits 27-31 hold k - 1
};

inline DWORD LoadLE32(const BYTE* p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline void StoreLE32(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
  p[3] = BYTE(v >> 24);
}
inline WORD LoadLE16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
inline void StoreLE16(BYTE* p, WORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}

inline DWORD FecHeadPack(const FecHead& h) {
  return DWORD(h.block) | DWORD(h.index & 0x3F) << 16 | DWORD((h.m - 1) & 0x1F) << 22 |
         DWORD((h.k - 1) & 0x1F) << 27;
}
inline FecHead FecHeadUnpack(DWORD v) {
  FecHead h;
  h.block = WORD(v & 0xFFFF);
  h.index = int(v >> 16 & 0x3F);
  h.m = int(v >> 22 & 0x1F) + 1;
  h.k = int(v >> 27 & 0x1F) + 1;
  return h;
}

inline BYTE StreamPacketKind(const BYTE* pkt) { return pkt[0]; }
inline WORD StreamPacketMediaID(const BYTE* pkt) { return LoadLE16(pkt + 1); }

// Writes the 6-byte head of a plain video piece in place.
inline void WriteVideoPieceHead(BYTE* p, WORD mediaID, bool first, bool last, BYTE frameNo,
                                BYTE pieceNo) {
  p[0] = ST_PACKET_VIDEO;
  StoreLE16(p + 1, mediaID);
  p[3] = BYTE((first ? ST_VIDEO_FLAG_FIRST : 0) | (last ? ST_VIDEO_FLAG_LAST : 0));
  p[4] = BYTE(frameNo & 0x3F);
  p[5] = pieceNo;
}

// Writes the 6-byte head of an audio packet in place.
inline void WriteAudioHead(BYTE* p, WORD mediaID, int codec, int fecMultiple, WORD seq) {
  p[0] = ST_PACKET_AUDIO;
  StoreLE16(p + 1, mediaID);
  p[3] = BYTE((codec & 0x1F) | (fecMultiple & 0x07) << 5);
  StoreLE16(p + 4, seq);
}

inline void WriteHello(BYTE* p, WORD mediaID) {
  p[0] = ST_PACKET_HELLO;
  StoreLE16(p + 1, mediaID);
}

// Smallest length a received packet of the given kind must have before any
// of its fields is read; 0 for kinds that are ignored.
inline int StreamPacketMinSize(BYTE kind) {
  switch (kind) {
    case ST_PACKET_HELLO: return 1;  // the answer's content is not examined
    case ST_PACKET_VIDEO: return ST_MEDIA_HEAD_SIZE;
    case ST_PACKET_AUDIO: return ST_MEDIA_HEAD_SIZE;
    case ST_PACKET_LOSS_REPORT: return ST_LOSS_REPORT_SIZE;
    default: return 0;
  }
}

// TRUE when a received packet is long enough for its kind (and, for a loss
// report, names a statistics length of at least 32). Unknown kinds: FALSE.
inline bool StreamPacketCheck(const BYTE* pkt, int len) {
  if (!pkt || len < 1) return false;
  int need = StreamPacketMinSize(pkt[0]);
  if (need == 0 || len < need) return false;
  if (pkt[0] == ST_PACKET_LOSS_REPORT && LoadLE16(pkt + 5) < sizeof(AUDIO_LOSS_STATS)) return false;
  return true;
}
