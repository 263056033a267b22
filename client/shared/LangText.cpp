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

std::string LoadLangTextFrom(const char* langFile, const char* key)
{
    char buf[kTextBuffer];
    GetPrivateProfileString("StrInfo", key ? key : "", "Not found", buf, sizeof(buf), langFile ? langFile : "");
    std::string s;
    s.reserve(strlen(buf));
    for (const char* p = buf; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            s += '\n';
            ++p;
        } else {
            s += *p;
        }
    }
    return s;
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
