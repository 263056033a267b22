#include "LangIni.h"

#include "restable.h"

#include <cstdio>
#include <new>

CLangIni g_langIni;

namespace {
const int kBuf = 260;

// The library's string table: the prompt box's buttons, as the language
// files name them.
struct StringEntry {
    UINT id;
    const char* text;
};
const StringEntry kStrings[] = {
    {1, "OK"},
    {2, "Cancel"},
    {3, "Yes"},
    {4, "No"},
};
}  // namespace

HMODULE SlateStringModule()
{
    HMODULE self = NULL;
    ::GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCSTR)(void*)&SlateStringModule, &self);
    return self;
}

void RegisterSlateStrings()
{
    // Under the library's own module, so a host's strings of the same ids stay
    // its own. Never destroyed, in static storage so that it stays reachable.
    static ResourceTable* table = [] {
        alignas(ResourceTable) static unsigned char storage[sizeof(ResourceTable)];
        auto* t = new (storage) ResourceTable(SlateStringModule());
        for (const StringEntry& e : kStrings)
            t->String(e.id, e.text);
        return t;
    }();
    (void)table;
}

BOOL CLangIni::SetFile(const char* file)
{
    if (!file)
        return FALSE;
    m_strFile = file;
    return TRUE;
}

int CLangIni::GetSectionString(const char* section, UINT id, char* buf, int size)
{
    char key[16];
    snprintf(key, sizeof key, "%u", id);
    return (int)::GetPrivateProfileString(section, key, "", buf, size, m_strFile);
}

int CLangIni::GetSectionString(const char* section, UINT id, CString& out)
{
    char buf[kBuf] = {};
    const int n = GetSectionString(section, id, buf, kBuf);
    if (n > 0)
        out = buf;
    return n;
}

int CLangIni::GetString(UINT id, char* buf, int size)
{
    int n = GetSectionString("StrInfo", id, buf, size);
    if (n > 0)
        return n;
    RegisterSlateStrings();
    n = ::LoadString(SlateStringModule(), id, buf, size);
    // A miss of both leaves an empty text rather than what the buffer held.
    if (n <= 0 && buf && size > 0)
        buf[0] = 0;
    return n > 0 ? n : 0;
}

int CLangIni::GetString(UINT id, CString& out)
{
    char buf[kBuf] = {};
    const int n = GetString(id, buf, kBuf);
    if (n > 0)
        out = buf;
    return n;
}

int CLangIni::GetCommonString(UINT id, char* buf, int size)
{
    return GetSectionString("Common", id, buf, size);
}

int CLangIni::GetValue(const char* section, const char* key, CString& out)
{
    char buf[kBuf] = {};
    const int n = (int)::GetPrivateProfileString(section, key, "", buf, kBuf, m_strFile);
    if (n > 0)
        out = buf;
    return n;
}

BOOL CLangIni::ApplyToWindow(const char* section, CWnd* wnd)
{
    if (!section || !wnd || !::IsWindow(wnd->GetSafeHwnd()))
        return FALSE;
    char buf[kBuf] = {};
    if (::GetPrivateProfileString(section, "Title", "", buf, kBuf, m_strFile) == 0)
        buf[0] = 0;
    wnd->SetWindowText(buf);
    wnd->SendMessage(WM_NCPAINT, 0, 0);
    for (HWND child = ::GetWindow(wnd->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const UINT id = (UINT)::GetDlgCtrlID(child);
        if (GetSectionString(section, id, buf, kBuf) > 0 || GetCommonString(id, buf, kBuf) > 0)
            ::SetWindowText(child, buf);
    }
    return TRUE;
}
