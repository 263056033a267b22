// The clipboard's formats as other programs of the desktop know them: text
// as UTF-8 with bare line feeds, pictures as BMP files and PNG. What comes
// from the desktop is read within its bytes and refused when malformed or
// larger than a picture the clipboard takes; every picture becomes a 32-bit
// bottom-up DIB (a packed BITMAPINFOHEADER and its pixels).
#include <png.h>

#include <cstring>

#include "clipboard_internal.h"

namespace veluser {

namespace {

constexpr size_t kFileHeader = 14;  // "BM", file size, two reserved words, offset of the pixels

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | (unsigned char)s[at + size_t(k)];
  return v;
}
void Put32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xFF);
}

bool SizeAllowed(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

// Where the pixels of a packed DIB start and how many bytes they take; false
// when the header is not one this clipboard reads or the block is short.
bool DibLayout(const std::string& dib, size_t* colours, size_t* pixels) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > dib.size()) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biPlanes != 1 || !SizeAllowed(h.biWidth, h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight)) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
  if (h.biClrUsed > 256) return false;
  size_t table = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << bpp) * 4 : h.biClrUsed * 4;
  if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) table += 12;  // the masks
  const size_t stride = ((size_t(h.biWidth) * size_t(bpp) + 31) / 32) * 4;
  const size_t rows = size_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  *colours = h.biSize + table;
  *pixels = stride * rows;
  return *colours <= dib.size() && *pixels <= dib.size() - *colours;
}

}  // namespace

std::string DesktopText(const std::u16string& text) {
  std::u16string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lf += text[i];
  const int n = WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)lf.data(), (int)lf.size(), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)lf.data(), (int)lf.size(), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string TextFromDesktop(const std::string& bytes, bool latin1) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  std::u16string wide;
  if (latin1) {
    for (unsigned char ch : text) wide += char16_t(ch);
  } else {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    wide.assign(size_t(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), (LPWSTR)wide.data(), n);
  }
  std::u16string crlf;
  crlf.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == u'\n' && (i == 0 || wide[i - 1] != u'\r')) crlf += u'\r';
    crlf += wide[i];
  }
  return crlf;
}

std::string Dib32(const uint32_t* pixels, int width, int height) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = DWORD(size_t(width) * size_t(height) * 4);
  std::string out((const char*)&h, sizeof h);
  out.resize(sizeof h + h.biSizeImage);
  for (int y = 0; y < height; ++y)
    memcpy(&out[sizeof h + size_t(height - 1 - y) * size_t(width) * 4], pixels + size_t(y) * size_t(width),
           size_t(width) * 4);
  return out;
}

bool DibPixels(const std::string& dib, std::vector<uint32_t>* pixels, int* width, int* height) {
  size_t colours = 0, bytes = 0;
  if (!DibLayout(dib, &colours, &bytes)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The GDI reads the header and colours from a block of its own, the pixels where they lie.
  std::string info = dib.substr(0, colours);
  if (h.biCompression == BI_BITFIELDS && h.biSize > sizeof(BITMAPINFOHEADER)) {
    // A longer header holds the masks inside: the GDI wants them after the short one.
    BITMAPINFOHEADER shortHeader = h;
    shortHeader.biSize = sizeof shortHeader;
    std::string masks = dib.substr(sizeof(BITMAPINFOHEADER), 12);
    info = std::string((const char*)&shortHeader, sizeof shortHeader) + masks;
  }
  info.resize(std::max(info.size(), sizeof(BITMAPINFO)) + 256 * sizeof(RGBQUAD), '\0');
  BITMAPINFO top{};
  top.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  top.bmiHeader.biWidth = w;
  top.bmiHeader.biHeight = -rows;
  top.bmiHeader.biPlanes = 1;
  top.bmiHeader.biBitCount = 32;
  top.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &top, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    return false;
  }
  const int done =
      SetDIBits(nullptr, bmp, 0, UINT(rows), dib.data() + colours, (const BITMAPINFO*)info.data(), DIB_RGB_COLORS);
  if (done > 0) {
    GdiFlush();
    pixels->assign((const uint32_t*)bits, (const uint32_t*)bits + size_t(w) * size_t(rows));
    for (uint32_t& p : *pixels) p &= 0xFFFFFF;
    *width = w;
    *height = rows;
  }
  DeleteObject(bmp);
  return done > 0;
}

bool DibFromBmpFile(const std::string& file, std::string* dib) {
  if (file.size() < kFileHeader + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M') return false;
  const size_t offset = Le32(file, 10), headerSize = Le32(file, kFileHeader);
  if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > file.size() - kFileHeader) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, file.data() + kFileHeader, sizeof h);
  if (h.biClrUsed > 256 || h.biBitCount > 32) return false;
  // The header and colours as they stand, then the pixels from where the
  // file says (it may leave a gap before them).
  size_t table = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) * 4 : size_t(h.biClrUsed) * 4;
  if (h.biCompression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER)) table += 12;
  if (offset < kFileHeader + headerSize + table || offset > file.size()) return false;
  const std::string packed = file.substr(kFileHeader, headerSize + table) + file.substr(offset);
  std::vector<uint32_t> px;
  int w = 0, rows = 0;
  if (!DibPixels(packed, &px, &w, &rows)) return false;
  *dib = Dib32(px.data(), w, rows);
  return true;
}

std::string BmpFile(const std::string& dib32) {
  std::string out = "BM";
  Put32(out, uint32_t(kFileHeader + dib32.size()));
  Put32(out, 0);
  Put32(out, uint32_t(kFileHeader + sizeof(BITMAPINFOHEADER)));
  return out + dib32;
}

bool DibFromPng(const std::string& png, std::string* dib) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
  if (!SizeAllowed(img.width, img.height)) {
    png_image_free(&img);
    return false;
  }
  // Transparent parts over white, as a page would show them.
  img.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(size_t(img.width) * img.height);
  if (!png_image_finish_read(&img, nullptr, px.data(), png_int_32(img.width * 4), nullptr)) {
    png_image_free(&img);
    return false;
  }
  for (uint32_t& p : px) {
    const uint32_t a = p >> 24;
    auto over = [a](uint32_t c) { return (c * a + 255 * (255 - a)) / 255; };
    p = over((p >> 16) & 0xFF) << 16 | over((p >> 8) & 0xFF) << 8 | over(p & 0xFF);
  }
  *dib = Dib32(px.data(), int(img.width), int(img.height));
  return true;
}

bool PngFromDib(const std::string& dib, std::string* png) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!DibPixels(dib, &px, &w, &h)) return false;
  for (uint32_t& p : px) p |= 0xFF000000u;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr) || !size) return false;
  png->resize(size);
  if (!png_image_write_to_memory(&img, png->data(), &size, 0, px.data(), 0, nullptr)) return false;
  png->resize(size);
  return true;
}

}  // namespace veluser
