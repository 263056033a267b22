#include "ThemeLoader.h"

#include <new>
#include <string>

namespace {

class CSystemThemeProvider : public IThemeProvider {
public:
    // No system version with visual styles.
    void GetVersion(DWORD* major, DWORD* minor) override { *major = *minor = 0; }
    bool LoadLibrary() override { return false; }
    void FreeLibrary() override {}
    bool IsThemeActive(BOOL*) override { return false; }
    bool OpenThemeData(HWND, const WCHAR*, HTHEME*) override { return false; }
    bool CloseThemeData(HTHEME) override { return false; }
    bool DrawThemeBackground(HTHEME, HDC, int, int, const RECT*) override { return false; }
    bool GetThemeColor(HTHEME, int, int, int, COLORREF*) override { return false; }
    bool GetThemeEnumValue(HTHEME, int, int, int, int*) override { return false; }
    bool GetThemeInt(HTHEME, int, int, int, int*) override { return false; }
    bool GetThemeMargins(HTHEME, int, int, int, MARGINS*) override { return false; }
    bool GetThemeFilename(HTHEME, int, int, int, WCHAR*, int) override { return false; }
    bool GetCurrentThemeName(WCHAR*, int, WCHAR*, int, WCHAR*, int, HRESULT*) override { return false; }
    HMODULE LoadThemeFile(const char*) override { return nullptr; }
    void FreeThemeFile(HMODULE) override {}
    HBITMAP LoadBitmapFrom(HMODULE, const char*) override { return nullptr; }
};

std::string Narrow(const WCHAR* text)
{
    std::string out;
    if (!text)
        return out;
    int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return out;
    out.resize(n);
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(n - 1);
    return out;
}

}  // namespace

std::unique_ptr<IThemeProvider> MakeSystemThemeProvider()
{
    return std::make_unique<CSystemThemeProvider>();
}

CThemeLoader::CThemeLoader(std::unique_ptr<IThemeProvider> provider)
    : m_provider(provider ? std::move(provider) : MakeSystemThemeProvider())
{
    if (IsThemingSupported())
        m_bLibrary = m_provider->LoadLibrary();
}

CThemeLoader::~CThemeLoader()
{
    Release();
}

void CThemeLoader::Release()
{
    CloseTheme();
    if (m_bLibrary)
        m_provider->FreeLibrary();
    m_bLibrary = false;
}

BOOL CThemeLoader::IsThemingSupported()
{
    DWORD major = 0, minor = 0;
    m_provider->GetVersion(&major, &minor);
    // Minor version in the high half: admits 5.1, 5.2 and 6.1, not 6.0 or 10.0.
    const DWORD v = ((minor & 0xFFFF) << 16) + (major & 0xFFFF);
    return v >= 0x10005;
}

BOOL CThemeLoader::OpenTheme(HWND wnd, const WCHAR* classes)
{
    if (!m_bLibrary || !wnd || m_hTheme)
        return FALSE;
    BOOL active = FALSE;
    if (!m_provider->IsThemeActive(&active) || !active)
        return FALSE;
    HTHEME theme = nullptr;
    if (m_provider->OpenThemeData(wnd, classes, &theme))
        m_hTheme = theme;
    if (!m_hTheme)
        return FALSE;
    WCHAR file[260] = {}, colour[260] = {}, size[260] = {};
    HRESULT hr = E_FAIL;
    if (m_provider->GetCurrentThemeName(file, 260, colour, 260, size, 260, &hr) && SUCCEEDED(hr)) {
        m_hThemeFile = m_provider->LoadThemeFile(Narrow(file).c_str());
        if (m_hThemeFile)
            return TRUE;
    }
    CloseTheme();
    return FALSE;
}

void CThemeLoader::CloseTheme()
{
    if (m_hTheme)
        m_provider->CloseThemeData(m_hTheme);
    m_hTheme = nullptr;
    if (m_hThemeFile)
        m_provider->FreeThemeFile(m_hThemeFile);
    m_hThemeFile = nullptr;
}

BOOL CThemeLoader::DrawBackground(HDC dc, int part, int state, const RECT* rect)
{
    return m_hTheme && m_provider->DrawThemeBackground(m_hTheme, dc, part, state, rect);
}

BOOL CThemeLoader::GetColor(int part, int state, int prop, COLORREF* out)
{
    return m_hTheme && m_provider->GetThemeColor(m_hTheme, part, state, prop, out);
}

BOOL CThemeLoader::GetEnumValue(int part, int state, int prop, int* out)
{
    return m_hTheme && m_provider->GetThemeEnumValue(m_hTheme, part, state, prop, out);
}

BOOL CThemeLoader::GetInt(int part, int state, int prop, int* out)
{
    return m_hTheme && m_provider->GetThemeInt(m_hTheme, part, state, prop, out);
}

BOOL CThemeLoader::GetMargins(int part, int state, int prop, MARGINS* out)
{
    return m_hTheme && m_provider->GetThemeMargins(m_hTheme, part, state, prop, out);
}

BOOL CThemeLoader::GetFilename(int part, int state, int prop, WCHAR* buf, int len)
{
    return m_hTheme && m_provider->GetThemeFilename(m_hTheme, part, state, prop, buf, len);
}

BOOL CThemeLoader::GetCurrentThemeName(WCHAR* file, int fileLen, WCHAR* colour, int colourLen, WCHAR* size,
                                       int sizeLen)
{
    HRESULT hr = E_FAIL;
    return m_bLibrary && m_provider->GetCurrentThemeName(file, fileLen, colour, colourLen, size, sizeLen, &hr);
}

std::string CThemeLoader::ResourceName(const WCHAR* name)
{
    std::string out = Narrow(name);
    for (char& c : out)
        if (c == '\\' || c == '.')
            c = '_';
    return out;
}

HBITMAP CThemeLoader::LoadBitmap(const WCHAR* name)
{
    if (!m_hThemeFile)
        return nullptr;
    try {
        return m_provider->LoadBitmapFrom(m_hThemeFile, ResourceName(name).c_str());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
