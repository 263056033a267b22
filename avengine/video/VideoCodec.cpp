#include "VideoCodec.h"

#include "MediaLogPrint.h"

VideoCodecRate::VideoCodecRate() {
  QueryPerformanceFrequency(&freq);
  lastReport = GetTickCount();
}

void VideoCodecRate::Begin(LARGE_INTEGER& start) const { QueryPerformanceCounter(&start); }

void VideoCodecRate::End(const LARGE_INTEGER& start, const char* fmt) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (freq.QuadPart > 0) seconds += double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
  ++frames;
  DWORD tick = GetTickCount();
  if (tick - lastReport >= 1000) {
    if (seconds > 0) VideoLogPrintLevel(&VideoLog(), 5, fmt, frames / seconds);
    seconds = 0;
    frames = 0;
    lastReport = tick;
  }
}

CVideoEncoder::CVideoEncoder() = default;
CVideoEncoder::~CVideoEncoder() = default;
int CVideoEncoder::GetCodecType() { return m_nCodecType; }
void CVideoEncoder::SetCodecType(int nType) { m_nCodecType = nType; }

CVideoDecoder::CVideoDecoder() = default;
CVideoDecoder::~CVideoDecoder() = default;
int CVideoDecoder::GetCodecType() { return m_nCodecType; }
void CVideoDecoder::SetCodecType(int nType) { m_nCodecType = nType; }

BOOL CVideoDecoder::DecompressPlanes(VIDEO_CODE_FRAME&, VIDEO_PLANES*) { return FALSE; }
bool CVideoDecoder::GivesPlanes() const { return false; }
