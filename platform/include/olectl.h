// OLE pictures: IPicture over the software GDI and OleLoadPicturePath, which
// reads BMP, JPEG, PNG, GIF and ICO files (format detected by content).
// Metafile pictures (EMF, and WMF with the placeable header) load with their
// size, and Render plays their records into the rectangle (the metafile
// player); a WMF without the placeable header has no size and is refused.
#pragma once

#include "unknwn.h"
#include "wingdi.h"
#include "combaseapi.h"

typedef UINT OLE_HANDLE;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef DWORD OLE_COLOR;
struct IStream;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

#define CTL_E_INVALIDPICTURE _HRESULT_TYPEDEF_(0x800A01E1L)
#define CTL_E_FILENOTFOUND _HRESULT_TYPEDEF_(0x800A0035L)

// Sizes are in HIMETRIC (0.01 mm; 96 pixels per inch on screen). Render takes
// its source rectangle in HIMETRIC with y growing upwards: (0, height,
// width, -height) draws the whole picture upright.
struct IPicture : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* pal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                                           OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE pal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurDC(HDC* hdc) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectPicture(HDC in, HDC* out, OLE_HANDLE* bmp) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE PictureChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* stream, BOOL saveMem, LONG* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attrs) = 0;
};
typedef IPicture* LPPICTURE;

// {7BF80980-BF32-101A-8BBB-00AA00300CAB}
inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// Loads a picture file (path in UTF-16, a Windows path). No outer object;
// reserved and colour arguments are ignored. E_POINTER / CTL_E_FILENOTFOUND /
// CTL_E_INVALIDPICTURE / E_NOINTERFACE on failure.
HRESULT WINAPI OleLoadPicturePath(LPOLESTR path, LPUNKNOWN caller, DWORD reserved, OLE_COLOR clr, REFIID riid,
                                  LPVOID* out);
