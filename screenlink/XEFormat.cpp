#include "XEFormat.h"

#include <cstring>

namespace {

template <typename T>
T ReadAt(const BYTE* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

BOOL XEParseStreamHeader(const BYTE* p, int len, XE_HEADER_INFO* pInfo) {
  if (!p || !pInfo || len < int(sizeof(XE_STREAM_HEADER))) return FALSE;
  XE_HEADER_INFO info;
  const BYTE flags = p[0];
  const int audioLen = p[1], videoLen = p[2];
  if (3 + audioLen + videoLen != len) return FALSE;
  info.bMediaId = BYTE(flags >> 2);
  if ((flags & 1) && audioLen != 0) {
    const BYTE* b = p + 3;
    if (audioLen < 2) return FALSE;  // its codec and length bytes first
    const int n = b[1];
    if (n + 2 != audioLen || n < int(sizeof(WAVEFORMATEX))) return FALSE;
    const WORD cbSize = ReadAt<WORD>(b + 2 + offsetof(WAVEFORMATEX, cbSize));
    if (int(sizeof(WAVEFORMATEX)) + cbSize > n) return FALSE;
    info.bAudio = true;
    info.bAudioCodec = b[0];
    info.pWfx = reinterpret_cast<const WAVEFORMATEX*>(b + 2);
    info.nAudioFormatLen = n;
  }
  if ((flags & 2) && videoLen != 0) {
    // The video block follows the audio block as its length byte says.
    const BYTE* b = p + 3 + audioLen;
    if (videoLen < 2) return FALSE;
    const int n = b[1];
    if (n + 2 != videoLen || n < int(sizeof(VIDEOINFOHEADER))) return FALSE;
    const BYTE* vih = b + 2;
    const BYTE* bmi = vih + offsetof(VIDEOINFOHEADER, bmiHeader);
    const DWORD biSize = ReadAt<DWORD>(bmi + offsetof(BITMAPINFOHEADER, biSize));
    if (biSize < sizeof(BITMAPINFOHEADER) || biSize > DWORD(n) - offsetof(VIDEOINFOHEADER, bmiHeader)) return FALSE;
    const LONG w = ReadAt<LONG>(bmi + offsetof(BITMAPINFOHEADER, biWidth));
    LONG h = ReadAt<LONG>(bmi + offsetof(BITMAPINFOHEADER, biHeight));
    if (h < 0 && h != LONG(0x80000000)) h = -h;
    if (w < 1 || w > XE_MAX_VIDEO_DIMENSION || h < 1 || h > XE_MAX_VIDEO_DIMENSION) return FALSE;
    info.bVideo = true;
    info.bVideoCodec = b[0];
    info.pVideoFormat = vih;
    info.nVideoFormatLen = n;
    info.lWidth = w;
    info.lHeight = h;
  }
  *pInfo = info;
  return TRUE;
}

BOOL XEReadAudioFrame(const BYTE* p, int len, XE_AUDIO_FRAME* pOut) {
  if (!p || !pOut || len < int(sizeof(XE_AUDIO_PACKET_HEAD)) || p[0] != XE_KIND_AUDIO) return FALSE;
  const auto h = ReadAt<XE_AUDIO_PACKET_HEAD>(p);
  pOut->bMediaId = BYTE(h.bMediaId >> 2);
  pOut->bSeq = h.bSeq;
  pOut->dwTime = h.dwTime;
  pOut->dwDuration = h.dwDuration;
  pOut->pData = p + sizeof h;
  pOut->nData = len - int(sizeof h);
  return TRUE;
}

BOOL XEReadVideoFrame(const BYTE* p, int len, XE_VIDEO_FRAME* pOut) {
  if (!p || !pOut || len < int(sizeof(XE_VIDEO_PACKET_HEAD)) ||
      (p[0] != XE_KIND_VIDEO_DELTA && p[0] != XE_KIND_VIDEO_KEY))
    return FALSE;
  const auto h = ReadAt<XE_VIDEO_PACKET_HEAD>(p);
  pOut->bMediaId = BYTE(h.bMediaId >> 2);
  pOut->bKeyFlag = BYTE(h.bMediaId & 3);
  pOut->bKeyNum = h.bKeyNum;
  pOut->bFrameNum = h.bFrameNum;
  pOut->dwTime = h.dwTime;
  pOut->pData = p + sizeof h;
  pOut->nData = len - int(sizeof h);
  return TRUE;
}

BOOL XECutFrame(BYTE* pFrame, int nFrameLen, int nSendPackSize, BYTE bFrameNo, XE_PIECE_CALLBACK pfn, void* pCtx) {
  if (!pFrame || !pfn || nFrameLen <= 0 || nFrameLen > 0xFFFF || nSendPackSize < XE_MIN_SEND_PACK_SIZE ||
      nSendPackSize > XE_MAX_SEND_PACK_SIZE)
    return FALSE;
  const int S = nSendPackSize;
  const BYTE kind = pFrame[0];
  BYTE* piece = pFrame - sizeof(XE_FIRST_SUB_PACKET_HEAD);
  XE_FIRST_SUB_PACKET_HEAD first{bFrameNo, 0, 0, WORD(nFrameLen)};
  if (nFrameLen + 6 <= S - 50) {
    first.wPieceLen = WORD(nFrameLen + 6);
    memcpy(piece, &first, sizeof first);
    return pfn(pCtx, kind, piece, nFrameLen + 6, TRUE, TRUE) == 0;
  }
  // Piece numbers are one byte: a frame needing more than 255 later pieces
  // could not be told apart from the next frame's first piece.
  int later = 0;
  for (int r = nFrameLen - (S - 62); r + 4 > S - 50; r -= S - 58) ++later;
  if (later + 1 > 255) return FALSE;
  first.wPieceLen = WORD(S - 56);
  memcpy(piece, &first, sizeof first);
  if (pfn(pCtx, kind, piece, S - 56, TRUE, FALSE) != 0) return FALSE;
  int sent = S - 62;
  for (BYTE no = 1;; ++no) {
    const int r = nFrameLen - sent;
    const bool last = r + 4 <= S - 50;
    const int len = last ? r + 4 : S - 54;
    // The head goes over the last 4 bytes of the piece already handed on.
    piece = pFrame + sent - sizeof(XE_SUB_PACKET_HEAD);
    const XE_SUB_PACKET_HEAD head{bFrameNo, no, WORD(len)};
    memcpy(piece, &head, sizeof head);
    if (pfn(pCtx, kind, piece, len, FALSE, last) != 0) return FALSE;
    if (last) return TRUE;
    sent += len - 4;
  }
}
