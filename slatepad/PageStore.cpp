#include "PageStore.h"

#include "SlateModule.h"
#include "olectl.h"
#include "processthreadsapi.h"
#include "sddl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// Windows marks its symbolic links as reparse points in directory listings.
#ifndef FILE_ATTRIBUTE_REPARSE_POINT
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#endif

namespace {

const UINT kCopyChunk = 49152;
// Bounds of a document file: the pages a board can announce, and the
// background bytes and files one document may unpack into the temporary
// folder (a file of many tiny backgrounds would otherwise write one file per
// page, each slower than the last).
const LONG kMaxPages = 65535;
const ULONGLONG kMaxBackgroundBytes = 1ull << 30;
const int kMaxBackgroundFiles = 1024;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, path, sizeof(path));
    if (n == 0 || n >= sizeof(path))
        return std::string();
    std::string p(path, n);
    size_t slash = p.rfind('\\');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The folder part of a Windows or POSIX path, without its final separator.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A path in one comparable form: no drive letter, '/' separators, lower case.
std::string Comparable(std::string p)
{
    if (p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        p.erase(0, 2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return Lower(p);
}

// Whether path names a file directly in the whiteboard's temporary folder:
// only such files are the store's to delete.
bool InTempFolder(const std::string& path)
{
    std::string temp = WBTempFolder();
    if (temp.empty() || path.empty())
        return false;
    temp.pop_back();  // the final backslash
    return Comparable(FolderOf(path)) == Comparable(temp);
}

std::atomic<int> g_backgroundCounter{0};
std::atomic<void (*)(const char*)> g_beforeBackgroundCopy{nullptr};
std::atomic<DWORD> g_objectCounter{0};

// A new file that did not exist before: base, then base_1, base_2, ...
HANDLE CreateFreshFile(const std::string& base, std::string& chosen)
{
    for (int i = 0; i < 1000; ++i) {
        std::string name = i ? base + "_" + std::to_string(i) : base;
        HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            chosen = name;
            return h;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string WBProgramFolder()
{
    return ProgramFolder();
}

std::string WBTempFolder()
{
    // Every client started from one program folder has a folder of its own
    // under "temp": one client emptying its folder never takes another's pages.
    std::string f = ProgramFolder();
    return f.empty() ? f : f + "temp\\" + std::to_string(GetCurrentProcessId()) + "\\";
}

BOOL EnsureWBTempFolder()
{
    std::string t = WBTempFolder();
    if (t.empty())
        return FALSE;
    t.pop_back();
    std::string parent = t.substr(0, t.find_last_of('\\'));
    if (!CreateDirectory(parent.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return FALSE;
    // Page files are the meeting's: no other user of the machine reads them.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptor("D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                             &sa.lpSecurityDescriptor, nullptr))
        return FALSE;
    BOOL made = CreateDirectory(t.c_str(), &sa);
    DWORD err = GetLastError();
    LocalFree(sa.lpSecurityDescriptor);
    return made || err == ERROR_ALREADY_EXISTS;
}

void RemoveDeadProcessFolders()
{
    std::string own = WBTempFolder();
    if (own.empty())
        return;
    own.pop_back();
    size_t cut = own.find_last_of('\\');
    std::string parent = own.substr(0, cut), ownName = own.substr(cut + 1);
    std::vector<std::string> dead;
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile((parent + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = fd.cFileName;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            name.empty() || name.size() > 10 || name == ownName ||
            name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        unsigned long pid = strtoul(name.c_str(), nullptr, 10);
        if (pid == 0 || pid > 0x7FFFFFFF)
            continue;  // no process's
        HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
        bool gone = !p || WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
        if (p)
            CloseHandle(p);
        if (gone)
            dead.push_back(parent + "\\" + name);
    } while (FindNextFile(h, &fd));
    FindClose(h);
    for (const std::string& d : dead) {
        DataLog("whiteboard: removing the folder of an ended process %s\n", d.c_str());
        DeleteDirectory(d.c_str(), FALSE);
    }
}

BOOL DeleteDirectory(const char* folder, BOOL keepFolder)
{
    // A drive root ("C:\\") or anything as short is never emptied.
    if (!folder || strlen(folder) <= 3)
        return FALSE;
    std::string dir = folder;
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    DWORD attr = GetFileAttributes(dir.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile((dir + "\\*").c_str(), &fd);
    BOOL ok = TRUE;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link goes, never what it points to.
                if (!DeleteFile(path.c_str()) && !RemoveDirectory(path.c_str()))
                    ok = FALSE;
            } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ok &= DeleteDirectory(path.c_str(), FALSE);
            } else if (!DeleteFile(path.c_str())) {
                ok = FALSE;
            }
        } while (FindNextFile(h, &fd));
        FindClose(h);
    }
    if (!keepFolder && !RemoveDirectory(dir.c_str()))
        ok = FALSE;
    return ok;
}

DWORD NewObjectId()
{
    return GetCurrentThreadId() * 256u + GetTickCount() * 65536u + g_objectCounter.fetch_add(1);
}

BOOL GetPictureSize(const char* path, SIZE* out)
{
    if (!path || !out)
        return FALSE;
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return FALSE;
    std::vector<WCHAR> wide(size_t(n) + 1);
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    IPicture* pic = nullptr;
    if (FAILED(OleLoadPicturePath(wide.data(), nullptr, 0, 0, IID_IPicture, reinterpret_cast<void**>(&pic))) || !pic)
        return FALSE;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    BOOL ok = SUCCEEDED(pic->get_Width(&w)) && SUCCEEDED(pic->get_Height(&h));
    pic->Release();
    if (!ok)
        return FALSE;
    HDC dc = GetDC(nullptr);
    int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    out->cx = LONG((int64_t(dx) * w + 1270) / 2540);
    out->cy = LONG((int64_t(dy) * h + 1270) / 2540);
    return TRUE;
}

std::string GetFileExt(const char* path)
{
    if (!path)
        return std::string();
    const char* dot = strrchr(path, '.');
    return dot ? Lower(dot + 1) : std::string();
}

std::string GetFileTitleOnly(const char* path)
{
    if (!path)
        return std::string();
    std::string p(path);
    size_t slash = p.find_last_of("\\/");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---- CWBPageStore ---------------------------------------------------------

CWBPageStore::CWBPageStore() = default;

CWBPageStore::~CWBPageStore()
{
    Clear();
}

BOOL CWBPageStore::AllocPages(int count)
{
    if (count <= 0)
        return TRUE;
    m_pPages = new (std::nothrow) CWBPage[size_t(count)];
    if (!m_pPages)
        return FALSE;
    m_nPageCount = count;
    return TRUE;
}

void CWBPageStore::Clear()
{
    CCritScope lock(m_cs);
    ClearPages();
}

void CWBPageStore::ClearPages()
{
    for (int i = 0; i < m_nPageCount; ++i) {
        CObList& list = m_pPages[i].m_objects;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            delete static_cast<CDrawObj*>(list.GetNext(pos));
        list.RemoveAll();
        const std::string& bg = m_pPages[i].m_strBackground;
        // Only files the board made itself: written by a document load, or
        // directly in the temporary folder when the store owns those.
        if (m_pPages[i].m_bExtracted || (m_bOwnFiles && InTempFolder(bg)))
            DeleteFile(bg.c_str());
    }
    delete[] m_pPages;
    m_pPages = nullptr;
    m_nPageCount = 0;
}

BOOL CWBPageStore::OpenFiles(int count, char** paths)
{
    Clear();
    if (count == 1 && paths && paths[0])
        m_bOwnFiles = InTempFolder(paths[0]);
    if (paths && paths[0] && GetFileExt(paths[0]) == "gwb") {
        m_strPath = paths[0];
        return LoadFromFile(paths[0]);
    }
    if (count == 1 && paths && paths[0])
        m_strPath = paths[0];
    CCritScope lock(m_cs);
    if (!AllocPages(count))
        return FALSE;
    if (!paths)
        return TRUE;
    SIZE size;
    if (paths[0] && !GetPictureSize(paths[0], &size))
        return FALSE;
    if (paths[0])
        m_size = size;
    for (int i = 0; i < count; ++i)
        if (paths[i])
            m_pPages[i].m_strBackground = paths[i];
    return TRUE;
}

BOOL CWBPageStore::CreatePages(int count, WORD backgroundCount)
{
    Clear();
    CCritScope lock(m_cs);
    if (!AllocPages(count))
        return FALSE;
    if (backgroundCount > 0) {
        std::string folder = WBTempFolder();
        int counter = ++g_backgroundCounter;
        DWORD tick = GetTickCount();
        for (int i = 0; i < backgroundCount && i < count; ++i) {
            char name[MAX_PATH + 64];
            snprintf(name, sizeof(name), "%s%d_%d_%u", folder.c_str(), counter, i, unsigned(tick));
            m_pPages[i].m_strBackground = name;
        }
    }
    return TRUE;
}

BOOL CWBPageStore::SaveToFile(const char* path)
{
    if (!path)
        return FALSE;
    // Written beside the target and moved over it only when whole, so a
    // failed save never destroys the previous document.
    std::string tmp = std::string(path) + ".saving";
    CFile file;
    if (!file.Open(tmp.c_str(), CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    BOOL ok = FALSE;
    try {
        CArchive ar(&file, CArchive::store, 4096);
        {
            CCritScope lock(m_cs);
            ok = Serialize(ar);
        }
        ar.Close();
        file.Close();
    } catch (CException* e) {
        e->Delete();
        ok = FALSE;
    } catch (...) {
        ok = FALSE;
    }
    if (ok && !MoveFileEx(tmp.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        ok = FALSE;
    if (!ok) {
        file.Abort();
        DeleteFile(tmp.c_str());
        return FALSE;
    }
    m_strPath = path;
    return TRUE;
}

BOOL CWBPageStore::LoadFromFile(const char* path)
{
    if (!path)
        return FALSE;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    m_strPath = path;
    BOOL ok = FALSE;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        {
            CCritScope lock(m_cs);
            ok = Serialize(ar);
        }
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        ok = FALSE;
    } catch (...) {
        ok = FALSE;
    }
    file.Abort();
    return ok;
}

void CWBPageStore::StorePages(CArchive& ar)
{
    for (int i = 0; i < m_nPageCount; ++i) {
        CObList& list = m_pPages[i].m_objects;
        ar.WriteCount(DWORD_PTR(list.GetCount()));
        for (POSITION pos = list.GetHeadPosition(); pos;)
            ar.WriteObject(list.GetNext(pos));
    }
}

void CWBPageStore::LoadPages(CArchive& ar)
{
    std::set<const CObject*> placed;
    for (int i = 0; i < m_nPageCount; ++i) {
        DWORD_PTR n = ar.ReadCount();
        for (DWORD_PTR k = 0; k < n; ++k) {
            // Only drawing classes are made; any other class fails the file.
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CDrawObj));
            if (!o) {
                DataLog("CWBPageStore::Serialize() page %d: null object entry left out\n", i);
                continue;
            }
            if (!placed.insert(o).second) {
                DataLog("CWBPageStore::Serialize() page %d: repeated object entry left out\n", i);
                continue;
            }
            m_pPages[i].m_objects.AddTail(o);
        }
    }
}

BOOL CWBPageStore::Serialize(CArchive& ar)
{
    try {
        if (ar.IsStoring()) {
            if (!m_pPages || m_nPageCount <= 0)
                return TRUE;
            ar.Write("WBDOC", 5);
            ar << LONG(m_nPageCount);
            StorePages(ar);
            std::unique_ptr<BYTE[]> buf(new BYTE[kCopyChunk]);
            for (int i = 0; i < m_nPageCount; ++i) {
                const std::string& bg = m_pPages[i].m_strBackground;
                CFileStatus st;
                CFile in;
                if (bg.empty() || !CFile::GetStatus(bg.c_str(), st) ||
                    !in.Open(bg.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
                    ar << DWORD(0);
                    continue;
                }
                if (st.m_size < 0 || st.m_size >= LONGLONG(0xFFFFFFFFu)) {
                    DataLog("CWBPageStore::Serialize() background of page %d too large, written as 0\n", i);
                    ar << DWORD(0);
                    continue;
                }
                DWORD size = DWORD(st.m_size), copied = 0;
                ar << size;
                if (auto hook = g_beforeBackgroundCopy.load())
                    hook(bg.c_str());
                while (copied < size) {
                    UINT got = in.Read(buf.get(), std::min<UINT>(kCopyChunk, size - copied));
                    if (got == 0)
                        break;
                    ar.Write(buf.get(), got);
                    copied += got;
                }
                if (copied != size) {
                    // The file shrank under us: the record would announce bytes
                    // that are not there. The save fails; the previous document stays.
                    DataLog("CWBPageStore::Serialize() background of page %d shrank while saved\n", i);
                    return FALSE;
                }
            }
            return TRUE;
        }

        char magic[5];
        if (ar.Read(magic, 5) != 5 || memcmp(magic, "WBDOC", 5) != 0)
            return FALSE;
        LONG count;
        ar >> count;
        ClearPages();
        if (count <= 0)
            return TRUE;
        // Each page takes at least its list count and background size: never
        // allocate more pages than the file could hold.
        CFile* f = ar.GetFile();
        ULONGLONG len = f ? f->GetLength() : 0;
        if (ULONGLONG(count) > len / 6)
            return FALSE;
        // A board announces its pages in 16 bits: more cannot be shown.
        if (count > kMaxPages) {
            DataLog("CWBPageStore::Serialize() %ld pages: more than a board can show\n", long(count));
            return FALSE;
        }
        if (!AllocPages(int(count)))
            return FALSE;
        LoadPages(ar);

        DWORD tick = GetTickCount();
        std::string folder = WBTempFolder();
        EnsureWBTempFolder();
        std::unique_ptr<BYTE[]> buf(new BYTE[kCopyChunk]);
        ULONGLONG total = 0;
        int files = 0;
        for (int i = 0; i < m_nPageCount; ++i) {
            DWORD size;
            if (ar.Read(&size, 4) != 4)
                break;
            if (size == 0)
                continue;
            total += size;
            if (total > kMaxBackgroundBytes) {
                DataLog("CWBPageStore::Serialize() backgrounds larger than %llu bytes\n",
                        (unsigned long long)kMaxBackgroundBytes);
                ClearPages();  // removes the backgrounds this load wrote
                return FALSE;
            }
            if (++files > kMaxBackgroundFiles) {
                DataLog("CWBPageStore::Serialize() more than %d backgrounds\n", kMaxBackgroundFiles);
                ClearPages();
                return FALSE;
            }
            char base[MAX_PATH + 64];
            snprintf(base, sizeof(base), "%s%u%d", folder.c_str(), unsigned(tick), i);
            std::string name;
            HANDLE h = CreateFreshFile(base, name);
            if (h == INVALID_HANDLE_VALUE)
                break;
            DWORD copied = 0;
            while (copied < size) {
                UINT got = ar.Read(buf.get(), std::min<UINT>(kCopyChunk, size - copied));
                if (got == 0)
                    break;
                DWORD written = 0;
                WriteFile(h, buf.get(), got, &written, nullptr);
                copied += got;
            }
            CloseHandle(h);
            m_pPages[i].m_strBackground = name;
            m_pPages[i].m_bExtracted = true;
            if (copied < size)
                break;
        }
        if (m_nPageCount > 0) {
            SIZE s;
            if (GetPictureSize(m_pPages[0].m_strBackground.c_str(), &s))
                m_size = s;
        }
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

void CWBPageStore::AddObject(int page, CDrawObj* obj)
{
    CCritScope lock(m_cs);
    if (page < 0 || page >= m_nPageCount || !obj)
        return;
    m_pPages[page].m_objects.AddTail(obj);
}

CDrawObj* CWBPageStore::RemoveObject(int page, DWORD id)
{
    CCritScope lock(m_cs);
    if (page < 0 || page >= m_nPageCount)
        return nullptr;
    CObList& list = m_pPages[page].m_objects;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        POSITION at = pos;
        CDrawObj* o = static_cast<CDrawObj*>(list.GetNext(pos));
        if (o->GetId() == id) {
            list.RemoveAt(at);
            return o;
        }
    }
    return nullptr;
}

BOOL CWBPageStore::RemoveObjectPtr(int page, CDrawObj* obj)
{
    CCritScope lock(m_cs);
    if (page < 0 || page >= m_nPageCount)
        return FALSE;
    CObList& list = m_pPages[page].m_objects;
    if (POSITION pos = list.Find(obj)) {
        list.RemoveAt(pos);
        return TRUE;
    }
    return FALSE;
}

CDrawObj* CWBPageStore::FindObject(int page, DWORD id)
{
    CCritScope lock(m_cs);
    if (page < 0 || page >= m_nPageCount)
        return nullptr;
    CObList& list = m_pPages[page].m_objects;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObj* o = static_cast<CDrawObj*>(list.GetNext(pos));
        if (o->GetId() == id)
            return o;
    }
    return nullptr;
}

int CWBPageStore::GetPageCount() const
{
    CCritScope lock(m_cs);
    return m_nPageCount;
}

void CWBPageStore::GetPageSize(SIZE* out) const
{
    if (out)
        *out = m_size;
}

int CWBPageStore::GetBackgroundCount() const
{
    CCritScope lock(m_cs);
    int n = 0;
    for (int i = 0; i < m_nPageCount; ++i)
        n += !m_pPages[i].m_strBackground.empty();
    return n;
}

void CWBPageStore::GetBackgroundPaths(char** out, unsigned n)
{
    if (!out)
        return;
    CCritScope lock(m_cs);
    for (unsigned i = 0; i < n && int(i) < m_nPageCount; ++i)
        out[i] = const_cast<char*>(m_pPages[i].m_strBackground.c_str());
}

int CWBPageStore::GetDataSize()
{
    CCritScope lock(m_cs);
    int64_t sum = 0;
    for (int i = 0; i < m_nPageCount; ++i) {
        CObList& list = m_pPages[i].m_objects;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            sum += static_cast<CDrawObj*>(list.GetNext(pos))->GetData(nullptr, 0);
    }
    return int(std::min<int64_t>(sum, INT32_MAX));
}

int CWBPageStore::GetObjectCount()
{
    CCritScope lock(m_cs);
    int n = 0;
    for (int i = 0; i < m_nPageCount; ++i)
        n += int(m_pPages[i].m_objects.GetCount());
    return n;
}

void PageStoreTest_SetBeforeBackgroundCopy(void (*hook)(const char* path)) { g_beforeBackgroundCopy = hook; }
