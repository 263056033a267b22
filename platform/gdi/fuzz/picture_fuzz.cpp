// Feeds arbitrary bytes to the picture decoders (BMP, JPEG, PNG, GIF, ICO)
// and, when something decodes, draws it through IPicture.
#include <cstddef>
#include <cstdint>

#include "gdiimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IPicture* pic = nullptr;
  if (SUCCEEDED(velmora::LoadPictureFromMemory(data, size, &pic)) && pic) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    pic->get_Width(&w);
    pic->get_Height(&h);
    pic->Render(dc, 0, 0, 16, 16, 0, h, w, -h, nullptr);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    pic->Release();
  }
  // The BMP decoder behind LoadImage also reads headers without a file header (icons).
  HBITMAP b = velmora::DecodePicture(data, size);
  if (b) DeleteObject(b);
  return 0;
}
