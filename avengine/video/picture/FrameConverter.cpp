#include "FrameConverter.h"

#include <algorithm>
#include <cstring>
#include <new>

CFrameConverter::~CFrameConverter() { delete m_kit; }

void CFrameConverter::SetFormat(const BITMAPINFOHEADER& in, const BITMAPINFOHEADER& out) {
  m_inHeader = in;
  m_outHeader = out;
  delete m_kit;
  m_kit = new (std::nothrow) pic::Converter;
  // A header outside the table leaves no layout: the converter then writes
  // nothing rather than converting with an earlier frame's layout.
  m_in = pic::LayoutOf(in);
  m_out = pic::LayoutOf(out);
}

void CFrameConverter::Convert(const BYTE* src, unsigned length, BYTE* dst) {
  if (!src || !dst) return;
  size_t inSize = pic::ImageSizeOf(m_inHeader);
  if (inSize == 0 || length < inSize) return;
  if (m_inHeader.biCompression == m_outHeader.biCompression && m_inHeader.biBitCount == m_outHeader.biBitCount) {
    size_t outSize = pic::ImageSizeOf(m_outHeader);
    VIDEOCopyBytes(dst, src, (unsigned)std::min<size_t>(length, outSize));
    return;
  }
  if (m_kit) m_kit->Convert(m_in, src, m_out, dst);
}

CFrameConverter* VIDEOConvertCreate() { return new (std::nothrow) CFrameConverter; }

void VIDEOConvertSetFormat(CFrameConverter* conv, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out, int) {
  if (!conv || !in || !out) return;
  conv->SetFormat(*in, *out);
}

void VIDEOConvertFrame(CFrameConverter* conv, const BYTE* src, unsigned length, BYTE* dst) {
  if (conv) conv->Convert(src, length, dst);
}

unsigned VIDEOImageSize(const BITMAPINFOHEADER* format) {
  return format ? (unsigned)pic::ImageSizeOf(*format) : 0;
}

void VIDEOObjectDestroy(CFrameConverter** obj) {
  if (obj && *obj) {
    delete *obj;
    *obj = nullptr;
  }
}
