// The shared media stream as it travels: the stream header, the media
// frames with their small heads, and the pieces a frame is cut into so each
// fits one command 50. The same bytes reach the data sink and the record
// file, so everything here is read from untrusted input and bounds-checked.
//
// Sender:   XECutFrame(frame, len, sendPackSize, frameNo, callback, ctx)
//           (the frame lies at BufOffset >= 6 in its buffer; heads are written
//           in place in front of each piece, nothing is copied).
// Receiver: XEParseStreamHeader, XEReadAudioFrame, XEReadVideoFrame refuse
//           what does not add up; CXEFrmMaker (FrmMaker.h) reassembles.
#pragma once

#include "amvideo.h"
#include "mmreg.h"
#include "windows.h"

// Frame kinds: the first byte of a frame and the kind of its command 50.
enum : BYTE {
  XE_KIND_AUDIO = 0xAA,
  XE_KIND_VIDEO_DELTA = 0xAB,
  XE_KIND_VIDEO_KEY = 0xAC,
  XE_KIND_HEADER = 0xAD,
};

#pragma pack(push, 1)
// Stream header: this head, then the audio and the video block.
struct XE_STREAM_HEADER {
  BYTE bFlags;      // bit 0 audio, bit 1 video, bits 2-7 media id
  BYTE bAudioLen;   // audio block length, 0 without audio
  BYTE bVideoLen;   // video block length, 0 without video
};
// Head of a format block: codec byte, format length n, then n bytes.
struct XE_FORMAT_BLOCK {
  BYTE bCodec;
  BYTE bLen;
};
struct XE_AUDIO_PACKET_HEAD {
  BYTE bKind;       // 0xAA
  BYTE bMediaId;    // media id << 2
  BYTE bSeq;        // audio frames counted from 0, wrapping at 256
  DWORD dwTime;     // ms
  DWORD dwDuration; // ms
};
struct XE_VIDEO_PACKET_HEAD {
  BYTE bKind;       // 0xAB delta, 0xAC key
  BYTE bMediaId;    // media id << 2 | 1 for a key frame
  BYTE bKeyNum;     // key frames counted from 1, wrapping at 256
  BYTE bFrameNum;   // within the key frame's group, 0 for the key frame
  DWORD dwTime;     // ms
};
struct XE_FIRST_SUB_PACKET_HEAD {
  BYTE bFrameNo;    // sender's count of sent frames, wrapping at 256
  BYTE bPieceNo;    // 0
  WORD wPieceLen;   // this head included
  WORD wFrameLen;   // the whole frame, its media head included
};
struct XE_SUB_PACKET_HEAD {
  BYTE bFrameNo;
  BYTE bPieceNo;    // 1, 2, ...
  WORD wPieceLen;   // this head included
};
#pragma pack(pop)
static_assert(sizeof(XE_STREAM_HEADER) == 3, "stream header head");
static_assert(sizeof(XE_FORMAT_BLOCK) == 2, "format block head");
static_assert(sizeof(XE_AUDIO_PACKET_HEAD) == 11, "audio frame head");
static_assert(offsetof(XE_AUDIO_PACKET_HEAD, dwTime) == 3 && offsetof(XE_AUDIO_PACKET_HEAD, dwDuration) == 7,
              "audio frame head offsets");
static_assert(sizeof(XE_VIDEO_PACKET_HEAD) == 8, "video frame head");
static_assert(offsetof(XE_VIDEO_PACKET_HEAD, dwTime) == 4, "video frame head offsets");
static_assert(sizeof(XE_FIRST_SUB_PACKET_HEAD) == 6, "first piece head");
static_assert(sizeof(XE_SUB_PACKET_HEAD) == 4, "later piece head");

// Bounds of the settings the framing depends on.
constexpr int XE_MIN_BUF_OFFSET = 6;
constexpr int XE_MIN_SEND_PACK_SIZE = 64;
// A receiver's 10,240-byte message buffers hold no larger command 50.
constexpr int XE_MAX_SEND_PACK_SIZE = 10287;
constexpr int XE_MAX_VIDEO_DIMENSION = 4096;

// A stream header that passed the checks, with pointers into its bytes.
struct XE_HEADER_INFO {
  BYTE bMediaId = 0;
  bool bAudio = false;  // an audio block to open a decoder from
  bool bVideo = false;
  BYTE bAudioCodec = 0;
  const WAVEFORMATEX* pWfx = nullptr;  // unaligned; copy before use
  int nAudioFormatLen = 0;
  BYTE bVideoCodec = 0;
  const BYTE* pVideoFormat = nullptr;  // VIDEOINFOHEADER + private data
  int nVideoFormatLen = 0;
  LONG lWidth = 0, lHeight = 0;        // from the bitmap header
};

// TRUE when the header's block lengths add up to its size, its audio block
// holds a whole WAVEFORMATEX with its extra bytes and its video block a
// VIDEOINFOHEADER whose bitmap header fits and whose picture is 1 to 4,096
// pixels each way. A block flagged but of length 0 is simply absent.
BOOL XEParseStreamHeader(const BYTE* p, int len, XE_HEADER_INFO* pInfo);

struct XE_AUDIO_FRAME {
  BYTE bMediaId, bSeq;
  DWORD dwTime, dwDuration;
  const BYTE* pData;
  int nData;
};
struct XE_VIDEO_FRAME {
  BYTE bMediaId, bKeyFlag, bKeyNum, bFrameNum;
  DWORD dwTime;
  const BYTE* pData;
  int nData;
};
// FALSE for a frame shorter than its head or of another kind.
BOOL XEReadAudioFrame(const BYTE* p, int len, XE_AUDIO_FRAME* pOut);
BOOL XEReadVideoFrame(const BYTE* p, int len, XE_VIDEO_FRAME* pOut);

// Stream times come from the sender's 32-bit millisecond clock, which may
// wrap: compare them only by their signed difference.
inline LONG XETimeDiff(DWORD a, DWORD b) { return LONG(a - b); }
inline bool XETimeBefore(DWORD a, DWORD b) { return XETimeDiff(a, b) < 0; }

// Receives each piece as it is cut: kind (the frame's first byte), the
// piece, its length, first and last. A nonzero return stops the cutting.
typedef int (*XE_PIECE_CALLBACK)(void* pCtx, BYTE bKind, const BYTE* pPiece, int nLen, BOOL bFirst, BOOL bLast);

// Cuts the frame of nFrameLen bytes at pFrame into pieces of at most
// nSendPackSize - 50 bytes. The 6 bytes before pFrame must be writable;
// piece heads overwrite the frame bytes already handed on. FALSE (nothing
// sent) for an empty frame, one longer than a u16 can announce, or a size
// bound outside 64 to 10,287; FALSE also when the callback stops it.
BOOL XECutFrame(BYTE* pFrame, int nFrameLen, int nSendPackSize, BYTE bFrameNo, XE_PIECE_CALLBACK pfn, void* pCtx);
