// The content of one board: pages, each a list of drawing objects and the
// path of an optional background picture, loaded from pictures or from a
// whiteboard document (".gwb") and saved as one.
//
// The ".gwb" file is one archive: "WBDOC", the page count (i32), every
// page's object list in the class library's list form (count, then tagged
// objects sharing one index counter over the file), then every page's
// background as a u32 byte count and the bytes of the picture file.
//
// The lock guards the pages: every member that reads or changes them takes
// it, and the object lists are walked only through ForEachObject.
#pragma once

#include "DrawObj.h"
#include "afxcoll.h"
#include "critsec.h"

#include <string>

class CWBPage {
public:
    CWBPage() : m_objects(10) {}
    CObList m_objects;            // owns its CDrawObj
    std::string m_strBackground;  // empty: no background
    // The background was written by a document load: the store's own file,
    // deleted with the page wherever the document came from.
    bool m_bExtracted = false;
};

class CWBPageStore {
public:
    CWBPageStore();
    virtual ~CWBPageStore();

    BOOL OpenFiles(int count, char** paths);
    BOOL CreatePages(int count, WORD backgroundCount);
    BOOL SaveToFile(const char* path);
    BOOL LoadFromFile(const char* path);
    // Under the lock (SaveToFile and LoadFromFile hold it).
    BOOL Serialize(CArchive& ar) REQUIRES(m_cs);
    void Clear();

    void AddObject(int page, CDrawObj* obj);
    CDrawObj* RemoveObject(int page, DWORD id);
    // Takes this very object off the page (ids may repeat); FALSE when absent.
    BOOL RemoveObjectPtr(int page, CDrawObj* obj);
    CDrawObj* FindObject(int page, DWORD id);
    // Calls fn(CDrawObj*) for the page's objects under the lock, oldest first
    // (newest first with fromNewest), until fn returns false. fn must not add
    // or remove objects. FALSE for a page outside the range.
    template <class Fn> BOOL ForEachObject(int page, Fn fn, BOOL fromNewest = FALSE)
    {
        CCritScope lock(m_cs);
        if (page < 0 || page >= m_nPageCount)
            return FALSE;
        CObList& list = m_pPages[page].m_objects;
        for (POSITION pos = fromNewest ? list.GetTailPosition() : list.GetHeadPosition(); pos;) {
            CObject* o = fromNewest ? list.GetPrev(pos) : list.GetNext(pos);
            if (!fn(static_cast<CDrawObj*>(o)))
                break;
        }
        return TRUE;
    }
    int GetPageCount() const;
    void GetPageSize(SIZE* out) const;
    int GetBackgroundCount() const;
    void GetBackgroundPaths(char** out, unsigned n);
    int GetDataSize();
    int GetObjectCount();
    const std::string& GetPath() const { return m_strPath; }
    BOOL OwnsBackgrounds() const { return m_bOwnFiles; }

private:
    BOOL AllocPages(int count) REQUIRES(m_cs);
    void ClearPages() REQUIRES(m_cs);
    void StorePages(CArchive& ar) REQUIRES(m_cs);
    void LoadPages(CArchive& ar) REQUIRES(m_cs);

    mutable CCritSection m_cs;
    CWBPage* m_pPages GUARDED_BY(m_cs) = nullptr;
    int m_nPageCount GUARDED_BY(m_cs) = 0;
    SIZE m_size = {600, 800};
    std::string m_strPath;
    BOOL m_bOwnFiles = TRUE;
};

// The running program's folder (Windows form, with the final backslash).
std::string WBProgramFolder();
// "<program folder>temp\<process id>\" (Windows form, with the final
// backslash): this process's own temporary folder.
std::string WBTempFolder();
// Creates the temporary folder (and "temp") when missing; the process's
// own folder is its owner's only.
BOOL EnsureWBTempFolder();
// Removes the folders under "temp" of processes that have ended (named by
// their process ids, left behind when a client did not end cleanly).
void RemoveDeadProcessFolders();
// Deletes what the folder holds, and the folder itself unless keepFolder.
// Symbolic links are removed, never followed. FALSE when anything stayed;
// a name of 3 characters or fewer (a drive root) is refused.
BOOL DeleteDirectory(const char* folder, BOOL keepFolder);
DWORD NewObjectId();
// The picture's size in screen pixels; FALSE (out unchanged) on any failure.
BOOL GetPictureSize(const char* path, SIZE* out);
// The text after the last '.', lower-cased; empty without one.
std::string GetFileExt(const char* path);
// The file name without folder and extension.
std::string GetFileTitleOnly(const char* path);

// Tests: called while a save stores a page's background, after its size was
// taken and before its bytes are copied (nullptr: none).
void PageStoreTest_SetBeforeBackgroundCopy(void (*hook)(const char* path));
