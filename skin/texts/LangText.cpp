#include "LangText.h"

#include <cstdio>
#include <cstring>

namespace {

const int kTextBuffer = 1000;

// Only present, non-empty values: the missing marker is a text no language
// file holds.
bool ReadValue(const char* langFile, const char* key, std::string& out)
{
    static const char kMissing[] = "\x01";
    char buf[kTextBuffer];
    GetPrivateProfileString("StrInfo", key, kMissing, buf, sizeof(buf), langFile);
    if (buf[0] == 0 || (buf[0] == 1 && buf[1] == 0))
        return false;
    out = buf;
    return true;
}

struct DlgTexts {
    const char* file;
    int id;
};

BOOL CALLBACK SetChildText(HWND child, LPARAM lp)
{
    const DlgTexts* t = reinterpret_cast<const DlgTexts*>(lp);
    // Only the dialog's own controls, not their children.
    char key[64];
    snprintf(key, sizeof(key), "CTRL_IDD%d_%d", t->id, GetDlgCtrlID(child));
    std::string v;
    if (ReadValue(t->file, key, v))
        SetWindowText(child, v.c_str());
    return TRUE;
}

}  // namespace

size_t LoadLangTextInto(const char* langFile, const char* key, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    DWORD n = GetPrivateProfileString("StrInfo", key ? key : "", "Not found", out, DWORD(size), langFile ? langFile : "");
    // Line breaks in place: the text only gets shorter.
    char* to = static_cast<char*>(memchr(out, '\\', n));
    if (!to)
        return n;
    const char* from = to;
    const char* end = out + n;
    while (from < end) {
        if (from[0] == '\\' && from + 1 < end && from[1] == 'n') {
            *to++ = '\n';
            from += 2;
        } else {
            *to++ = *from++;
        }
    }
    *to = 0;
    return size_t(to - out);
}

std::string LoadLangTextFrom(const char* langFile, const char* key)
{
    char buf[kTextBuffer];
    return std::string(buf, LoadLangTextInto(langFile, key, buf, sizeof(buf)));
}

void LoadDlgLangTextFrom(const char* langFile, HWND dialog, int dialogId)
{
    if (!dialog || !langFile)
        return;
    char key[64];
    snprintf(key, sizeof(key), "CTRL_IDD%d_Title", dialogId);
    std::string v;
    if (ReadValue(langFile, key, v))
        SetWindowText(dialog, v.c_str());
    DlgTexts t{langFile, dialogId};
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SetChildText(c, reinterpret_cast<LPARAM>(&t));
}

LANGID UiLanguageOf(const char* languageName)
{
    if (languageName && strcmp(languageName, "Simplified Chinese") == 0)
        return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}
