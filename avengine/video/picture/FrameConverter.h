// CFrameConverter: one frame from one BITMAPINFOHEADER format into another
// of the same size.
#pragma once

#include "PictureKit.h"
#include "VideoPicture.h"

class CFrameConverter : public CVideoObject {
public:
  void SetFormat(const BITMAPINFOHEADER& in, const BITMAPINFOHEADER& out);
  void Convert(const BYTE* src, unsigned length, BYTE* dst);

private:
  pic::Converter* m_kit = nullptr;  // set by SetFormat
  pic::Layout m_in, m_out;
  BITMAPINFOHEADER m_inHeader{}, m_outHeader{};

public:
  ~CFrameConverter() override;
};
