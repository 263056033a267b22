// Fuzzes the logo loader: the bytes are a bitmap file, loaded and drawn into
// frames of several formats and sizes. Nothing may be read past the file's
// data or written outside the frame.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "VideoPicture.h"

// The folder of the logo file: made once, removed at exit.
inline const std::string& LogoFuzzFolder() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vellogofuzz-XXXXXX").string();
    const char* made = mkdtemp(tmpl.data());
    if (!made) return std::string();
    static std::string removeAtExit = made;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return removeAtExit;
  }();
  return dir;
}

// False when a draw wrote outside its frame. The file is removed after
// every input.
inline bool FuzzLogoOne(const uint8_t* data, size_t size) {
  static const std::string path = LogoFuzzFolder().empty() ? std::string() : LogoFuzzFolder() + "/logo.bmp";
  if (path.empty()) return true;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return true;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  struct Removed {
    const std::string& p;
    ~Removed() { unlink(p.c_str()); }
  } removed{path};
  struct Fmt { DWORD comp; WORD bits; int w, h; } fmts[] = {
      {BI_RGB, 32, 64, 48}, {MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 62, 40}, {BI_RGB, 24, 61, 47},
      {BI_BITFIELDS, 16, 33, 9}, {MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, 2, 2}};
  int mode = size > 18 ? data[18] % 6 : 0;
  for (const auto& fm : fmts) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = fm.w;
    h.biHeight = fm.h;
    h.biPlanes = 1;
    h.biBitCount = fm.bits;
    h.biCompression = fm.comp;
    unsigned n = VIDEOImageSize(&h);
    std::vector<BYTE> frame(n + 64, 0xA5);
    CLogoOverlay* l = VIDEOLogoCreate();
    if (mode == 5) VIDEOLogoLoadAt(l, path.c_str(), (int)(size % 97) - 30, (int)(size % 53) - 20);
    else VIDEOLogoLoad(l, path.c_str(), mode);
    VIDEOLogoSetFormat(l, &h);
    VIDEOLogoDraw(l, frame.data() + 32, (int)n);
    VIDEOObjectDestroy(&l);
    for (int i = 0; i < 32; ++i)
      if (frame[i] != 0xA5 || frame[n + 32 + i] != 0xA5) return false;
  }
  return true;
}
