// Access to the system's visual-styles theme for the owner-drawn controls,
// through a provider of the theme functions that may lack any of them. The
// library's own provider finds no theme (this system has no visual-styles
// library), so the controls always draw their classic look; tests give a
// provider of their own.
#pragma once

#include "windows.h"

#include <memory>

typedef HANDLE HTHEME;

#ifndef VEL_MARGINS_DEFINED
#define VEL_MARGINS_DEFINED
struct MARGINS {
    int cxLeftWidth;
    int cxRightWidth;
    int cyTopHeight;
    int cyBottomHeight;
};
#endif

// The theme library as the loader reaches it. Each entry point answers
// false when the library lacks it; otherwise it stores the function's
// result in *result and answers true.
class IThemeProvider {
public:
    virtual ~IThemeProvider() = default;
    virtual void GetVersion(DWORD* major, DWORD* minor) = 0;
    virtual bool LoadLibrary() = 0;  // the theme library; false when absent
    virtual void FreeLibrary() = 0;
    virtual bool IsThemeActive(BOOL* result) = 0;
    virtual bool OpenThemeData(HWND wnd, const WCHAR* classes, HTHEME* result) = 0;
    virtual bool CloseThemeData(HTHEME theme) = 0;
    virtual bool DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect) = 0;
    virtual bool GetThemeColor(HTHEME theme, int part, int state, int prop, COLORREF* out) = 0;
    virtual bool GetThemeEnumValue(HTHEME theme, int part, int state, int prop, int* out) = 0;
    virtual bool GetThemeInt(HTHEME theme, int part, int state, int prop, int* out) = 0;
    virtual bool GetThemeMargins(HTHEME theme, int part, int state, int prop, MARGINS* out) = 0;
    virtual bool GetThemeFilename(HTHEME theme, int part, int state, int prop, WCHAR* buf, int len) = 0;
    virtual bool GetCurrentThemeName(WCHAR* file, int fileLen, WCHAR* colour, int colourLen, WCHAR* size,
                                     int sizeLen, HRESULT* result) = 0;
    // The theme file loaded as a resource module, and a bitmap out of it.
    virtual HMODULE LoadThemeFile(const char* path) = 0;
    virtual void FreeThemeFile(HMODULE module) = 0;
    virtual HBITMAP LoadBitmapFrom(HMODULE module, const char* name) = 0;
};

// The library's provider: the system version, and no theme library.
std::unique_ptr<IThemeProvider> MakeSystemThemeProvider();

class CThemeLoader {
public:
    // Without a provider the library's own is used.
    explicit CThemeLoader(std::unique_ptr<IThemeProvider> provider = nullptr);
    virtual ~CThemeLoader();

    void Release();
    BOOL IsThemingSupported();
    BOOL OpenTheme(HWND wnd, const WCHAR* classes);
    void CloseTheme();
    BOOL DrawBackground(HDC dc, int part, int state, const RECT* rect);
    BOOL GetColor(int part, int state, int prop, COLORREF* out);
    BOOL GetEnumValue(int part, int state, int prop, int* out);
    BOOL GetInt(int part, int state, int prop, int* out);
    BOOL GetMargins(int part, int state, int prop, MARGINS* out);
    BOOL GetFilename(int part, int state, int prop, WCHAR* buf, int len);
    BOOL GetCurrentThemeName(WCHAR* file, int fileLen, WCHAR* colour, int colourLen, WCHAR* size,
                             int sizeLen);
    HBITMAP LoadBitmap(const WCHAR* name);

    bool HasLibrary() const { return m_bLibrary; }
    bool HasTheme() const { return m_hTheme != nullptr; }
    HMODULE ThemeFile() const { return m_hThemeFile; }

    // The resource name a theme file name maps to: narrow text with every
    // backslash and dot turned into an underscore.
    static std::string ResourceName(const WCHAR* name);

private:
    std::unique_ptr<IThemeProvider> m_provider;
    bool m_bLibrary = false;
    HMODULE m_hThemeFile = nullptr;
    HTHEME m_hTheme = nullptr;
};
