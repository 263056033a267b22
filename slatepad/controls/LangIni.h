// Interface texts from a language file in ini format: texts by numeric id
// in [StrInfo] (the library's string table as fallback), texts shared by
// all dialogs in [Common], and a section per dialog ("Title" and control
// ids). The library keeps one instance, g_langIni, that nothing sets yet.
#pragma once

#include "afxwin.h"

class CLangIni {
public:
    CLangIni() = default;
    virtual ~CLangIni() = default;

    BOOL SetFile(const char* file);
    const CString& GetFile() const { return m_strFile; }

    int GetSectionString(const char* section, UINT id, char* buf, int size);
    int GetSectionString(const char* section, UINT id, CString& out);
    // [StrInfo] id, else the library's string table; a miss of both returns
    // 0 with the buffer empty.
    int GetString(UINT id, char* buf, int size);
    int GetString(UINT id, CString& out);
    int GetCommonString(UINT id, char* buf, int size);
    int GetValue(const char* section, const char* key, CString& out);
    // Relabels a window and its direct children from [section], then [Common].
    BOOL ApplyToWindow(const char* section, CWnd* wnd);

private:
    CString m_strFile;
};

extern CLangIni g_langIni;

// The library's string table (the fallback of CLangIni::GetString), kept
// under the library's own module.
void RegisterSlateStrings();
HMODULE SlateStringModule();
