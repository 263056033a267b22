// The whiteboard's side of the virtual printer (see VPrinterClient.h).
#include "VPrinterClient.h"

#include "shellapi.h"
#include "winspool.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

CSharedMemory::~CSharedMemory()
{
    Close();
}

void CSharedMemory::Close()
{
    if (m_pView)
        UnmapViewOfFile(m_pView);
    if (m_hMapping)
        CloseHandle(m_hMapping);
    if (m_hMutex)
        CloseHandle(m_hMutex);
    m_pView = nullptr;
    m_hMapping = m_hMutex = nullptr;
    m_bOpen = FALSE;
}

BOOL CSharedMemory::Open(const char* name, DWORD size)
{
    if (!name || !*name)
        return FALSE;
    m_strName = name;
    m_strMutexName = m_strName + "Mutex";
    return Create(size);
}

BOOL CSharedMemory::Create(DWORD size)
{
    Close();
    m_hMutex = CreateMutexA(nullptr, FALSE, m_strMutexName.c_str());
    m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, m_strName.c_str());
    if (!m_hMapping)
        return FALSE;
    m_bExisted = GetLastError() == ERROR_ALREADY_EXISTS;
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!m_pView) {
        CloseHandle(m_hMapping);
        m_hMapping = nullptr;
        return FALSE;
    }
    m_dwSize = size;
    m_bOpen = TRUE;
    return TRUE;
}

BOOL CSharedMemory::Lock(DWORD ms)
{
    if (!m_hMutex)
        return FALSE;
    DWORD r = WaitForSingleObject(m_hMutex, ms);
    // A holder that died leaves the mutex to us, and the block as it was.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

void CSharedMemory::Unlock()
{
    if (m_hMutex)
        ReleaseMutex(m_hMutex);
}

// ---- printer client ----------------------------------------------------------

std::string VPrinterBaseName(const char* path)
{
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos)
        p = p.substr(slash + 1);
    size_t dot = p.rfind('.');
    if (dot != std::string::npos)
        p = p.substr(0, dot);
    return p;
}

namespace {
void CopyField(char* dst, size_t size, const std::string& s)
{
    memset(dst, 0, size);
    memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

// Creates dir owner-only; true when it is a real folder of this user's.
bool PrivateFolder(const std::string& dir)
{
    mkdir(dir.c_str(), 0700);
    struct stat st = {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Leaves the note that names VELMORA_HOME for the print service's backend
// (see VPrinterHomesFolder) and drops the notes of processes that ended.
// The note's path; "" when none was left.
std::string LeaveHomeNote()
{
    const char* home = getenv("VELMORA_HOME");
    if (!home || !*home)
        return "";
    const std::string notes = VPrinterHomesFolder();
    if (notes.empty() || !PrivateFolder(notes))
        return "";
    if (DIR* d = opendir(notes.c_str())) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            const long pid = strtol(e->d_name, &end, 10);
            if (pid > 0 && end && !*end && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                unlink((notes + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    const std::string note = notes + "/" + std::to_string(getpid());
    const std::string part = note + ".new";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return "";
    const size_t len = strlen(home);
    const bool ok = write(fd, home, len) == ssize_t(len);
    if (close(fd) != 0 || !ok || rename(part.c_str(), note.c_str()) != 0) {
        unlink(part.c_str());
        return "";
    }
    return note;
}
}  // namespace

CVPrinterClient::~CVPrinterClient()
{
    if (!m_strHomeNote.empty())
        unlink(m_strHomeNote.c_str());
}

BOOL CVPrinterClient::Init(const char* outputFolder)
{
    if (!m_mem.Open(VPRINTER_SHARE_NAME, sizeof(ST_VPRINTER_SHARE)))
        return FALSE;
    auto* share = static_cast<ST_VPRINTER_SHARE*>(m_mem.GetData());
    m_strFolder = outputFolder ? outputFolder : "";
    if (!m_mem.Lock()) {
        m_mem.Close();
        return FALSE;
    }
    // The block is the user's one: a whiteboard starting while another
    // one's print is under way leaves that print's block alone.
    if (share->dwState != VPRINTER_STATE_SUBMITTED) {
        memset(share, 0, sizeof *share);
        CopyField(share->szTag, sizeof share->szTag, VPRINTER_TAG);
        CopyField(share->szFolder, sizeof share->szFolder, m_strFolder);
        CopyField(share->szExt, sizeof share->szExt, VPRINTER_PAGE_EXT);
    }
    m_mem.Unlock();
    m_pShare = share;
    // Not until the frame says so (and then beside this block).
    SetMayShow(FALSE);
    const std::string note = LeaveHomeNote();
    if (note.empty() && !m_strHomeNote.empty())
        unlink(m_strHomeNote.c_str());
    m_strHomeNote = note;
    char name[256];
    int size = sizeof name;
    BOOL ok = FALSE;
    m_strDefaultPrinter = GetDefaultPrinterName(name, &size, &ok) ? name : "";
    return TRUE;
}

void CVPrinterClient::SetMayShow(BOOL may)
{
    if (may && !m_hMayShow && m_pShare)
        m_hMayShow = CreateEventA(nullptr, TRUE, TRUE, VPRINTER_MAYSHOW_NAME);
    if (!may && m_hMayShow) {
        CloseHandle(m_hMayShow);
        m_hMayShow = nullptr;
    }
}

void CVPrinterClient::Uninit()
{
    if (m_hMayShow)
        CloseHandle(m_hMayShow);
    m_hMayShow = nullptr;
    m_pShare = nullptr;
    m_mem.Close();
    if (!m_strHomeNote.empty())
        unlink(m_strHomeNote.c_str());
    m_strHomeNote.clear();
}

BOOL CVPrinterClient::PrintFile(HWND owner, const char* path)
{
    BOOL ok = FALSE;
    if (!m_pShare || !path || !SetDefaultPrinterName(VPRINTER_NAME, &ok) || !m_mem.Lock())
        return FALSE;
    // The pages come to this whiteboard's folder, whichever whiteboard
    // of the user set up the block last.
    CopyField(m_pShare->szTag, sizeof m_pShare->szTag, VPRINTER_TAG);
    CopyField(m_pShare->szFolder, sizeof m_pShare->szFolder, m_strFolder);
    CopyField(m_pShare->szBaseName, sizeof m_pShare->szBaseName, VPrinterBaseName(path));
    CopyField(m_pShare->szExt, sizeof m_pShare->szExt, VPRINTER_PAGE_EXT);
    m_pShare->dwPageCount = 0;
    m_pShare->dwState = VPRINTER_STATE_SUBMITTED;
    m_mem.Unlock();
    HINSTANCE r = ShellExecuteA(owner, "print", path, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
}

DWORD CVPrinterClient::IsPrinting()
{
    if (!m_pShare || !m_mem.Lock())
        return 0;
    DWORD s = m_pShare->dwState;
    m_mem.Unlock();
    return s;
}

DWORD CVPrinterClient::GetPageCount()
{
    if (!m_pShare || !m_mem.Lock())
        return 0;
    DWORD n = m_pShare->dwPageCount;
    m_mem.Unlock();
    return n;
}

void CVPrinterClient::GetPageFiles(char** out)
{
    if (!m_pShare || !out)
        return;
    DWORD n = GetPageCount();
    if (!m_mem.Lock())
        return;
    char folder[1024], base[1024], ext[12];
    memcpy(folder, m_pShare->szFolder, sizeof folder);
    memcpy(base, m_pShare->szBaseName, sizeof base);
    memcpy(ext, m_pShare->szExt, sizeof ext);
    folder[sizeof folder - 1] = base[sizeof base - 1] = ext[sizeof ext - 1] = 0;
    for (DWORD i = 0; i < n; i++)
        snprintf(out[i], 260, "%s\\%s%u.%s", folder, base, unsigned(i + 1), ext);
    m_mem.Unlock();
}

BOOL CVPrinterClient::TakeDonePages(std::vector<std::string>* pages, std::string* baseName, DWORD max)
{
    if (!m_pShare || !pages || !m_mem.Lock())
        return FALSE;
    if (m_pShare->dwState != VPRINTER_STATE_DONE) {
        m_mem.Unlock();
        return FALSE;
    }
    char folder[1024], base[1024], ext[12];
    memcpy(folder, m_pShare->szFolder, sizeof folder);
    memcpy(base, m_pShare->szBaseName, sizeof base);
    memcpy(ext, m_pShare->szExt, sizeof ext);
    folder[sizeof folder - 1] = base[sizeof base - 1] = ext[sizeof ext - 1] = 0;
    const DWORD n = std::min(m_pShare->dwPageCount, max);
    pages->clear();
    for (DWORD i = 0; i < n; i++) {
        char name[260];
        snprintf(name, sizeof name, "%s\\%s%u.%s", folder, base, unsigned(i + 1), ext);
        pages->emplace_back(name);
    }
    m_pShare->dwPageCount = 0;
    m_pShare->dwState = 0;
    m_mem.Unlock();
    if (baseName)
        *baseName = base;
    return TRUE;
}

void CVPrinterClient::RestoreDefaultPrinter()
{
    BOOL ok = FALSE;
    if (!m_strDefaultPrinter.empty())
        SetDefaultPrinterName(m_strDefaultPrinter.c_str(), &ok);
}

BOOL GetDefaultPrinterName(char* buffer, int* size, BOOL* ok)
{
    if (!size)
        return FALSE;
    DWORD n = 0;
    GetDefaultPrinterA(nullptr, &n);
    if (n == 0)
        return FALSE;
    std::vector<char> name(n + 1, 0);
    if (!GetDefaultPrinterA(name.data(), &n))
        return FALSE;
    const int len = int(strlen(name.data()));
    if (len + 1 > *size || !buffer) {
        *size = len + 1;
        return FALSE;
    }
    memcpy(buffer, name.data(), size_t(len) + 1);
    *size = len + 1;
    if (ok)
        *ok = TRUE;
    return TRUE;
}

BOOL SetDefaultPrinterName(const char* name, BOOL* ok)
{
    if (!name)
        return FALSE;
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(name), &h, nullptr))
        return FALSE;
    DWORD needed = 0;
    GetPrinterA(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    BOOL good = needed && GetPrinterA(h, 2, buf.data(), needed, &needed);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    good = good && info->pDriverName && *info->pDriverName && info->pPortName && *info->pPortName;
    ClosePrinter(h);
    if (!good || !SetDefaultPrinterA(name))
        return FALSE;
    if (ok)
        *ok = TRUE;
    return TRUE;
}

CVPrinterClient& VPrinterClient()
{
    static CVPrinterClient client;
    return client;
}

BOOL VPrinterInit(const char* outputFolder) { return VPrinterClient().Init(outputFolder); }
BOOL VPrinterPrintFile(HWND owner, const char* path) { return VPrinterClient().PrintFile(owner, path); }
DWORD VPrinterIsPrinting() { return VPrinterClient().IsPrinting(); }
void VPrinterRestore() { VPrinterClient().RestoreDefaultPrinter(); }
DWORD VPrinterGetPageCount() { return VPrinterClient().GetPageCount(); }
void VPrinterGetPageFiles(char** out) { VPrinterClient().GetPageFiles(out); }
BOOL VPrinterTakeDonePages(std::vector<std::string>* pages, std::string* baseName, DWORD max)
{
    return VPrinterClient().TakeDonePages(pages, baseName, max);
}
void VPrinterSetMayShow(BOOL may)
{
    VPrinterClient().SetMayShow(may);
}
