// The whiteboard's side of the virtual printer: a named shared block (and
// its mutex) that the printer side finds by name, the default printer
// switched to the virtual printer for a print, and the page files the
// printer side leaves. One process-wide client, reached through the plain
// VPrinter* functions the frame calls on its user-interface thread.
//
// The block's names are fixed; the kernel keeps named blocks and mutexes in
// the user's own owner-only runtime folder, so no other user can open them.
#pragma once

#include "userfolder.h"
#include "windows.h"

#include <cstddef>
#include <string>
#include <vector>

#define VPRINTER_SHARE_NAME "TarnixShareMemoryFileName"
#define VPRINTER_TAG "TarnixVirtualPrinter"
#define VPRINTER_NAME "Velmora Virtual Printer"
#define VPRINTER_PAGE_EXT "png"
#define VPRINTER_STATE_SUBMITTED 1
#define VPRINTER_STATE_DONE 3
#define VPRINTER_STATE_FAILED 4
// A named event beside the block that exists while the whiteboard may show
// printed pages (it has the drawing right): a print from another program is
// refused with a reason while there is none. (Its name, not its signal
// state, is what other processes see.)
#define VPRINTER_MAYSHOW_NAME VPRINTER_SHARE_NAME "MayShow"

#pragma pack(push, 1)
struct ST_VPRINTER_SHARE {
    char szTag[128];
    char szFolder[1024];
    char szBaseName[1024];
    char szExt[12];
    DWORD dwPageCount;
    DWORD dwState;
};
#pragma pack(pop)
static_assert(sizeof(ST_VPRINTER_SHARE) == 2196, "shared block");
static_assert(offsetof(ST_VPRINTER_SHARE, szFolder) == 128 && offsetof(ST_VPRINTER_SHARE, szBaseName) == 1152 &&
                  offsetof(ST_VPRINTER_SHARE, szExt) == 2176 && offsetof(ST_VPRINTER_SHARE, dwPageCount) == 2188 &&
                  offsetof(ST_VPRINTER_SHARE, dwState) == 2192,
              "shared block offsets");

// Where the print service's backend, which runs without VELMORA_HOME, learns
// of blocks kept elsewhere: a program started with VELMORA_HOME keeps its
// named objects under that folder, so its whiteboard leaves a note naming
// the folder in "<this folder>/<process id>" while it runs. The folder is
// in the user's own runtime folder of named objects, whatever VELMORA_HOME
// says; "" when the user has none.
inline std::string VPrinterHomesFolder()
{
    const std::string objects = velmora::UserRuntimeFolder();
    return objects.empty() ? std::string() : objects + "/printhomes";
}

// How long the whiteboard waits for the block's lock at a time: its holders
// keep it for a few reads and writes; one that holds it longer is not
// waited for (the call answers 0 or FALSE, the frame's timer asks again).
constexpr DWORD kVPrinterLockWaitMs = 2000;

// A named page-file block and its mutex ("<name>Mutex").
class CSharedMemory {
public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    BOOL Open(const char* name, DWORD size);
    BOOL Create(DWORD size);
    void* GetData() const { return m_bOpen ? m_pView : nullptr; }
    BOOL Lock(DWORD ms = kVPrinterLockWaitMs);
    void Unlock();
    BOOL Existed() const { return m_bExisted; }
    void Close();

private:
    HANDLE m_hMapping = nullptr;
    void* m_pView = nullptr;
    DWORD m_dwSize = 0;
    BOOL m_bOpen = FALSE;
    BOOL m_bExisted = FALSE;
    HANDLE m_hMutex = nullptr;
    std::string m_strName = "SharedMemory";
    std::string m_strMutexName = "SharedMemoryMutex";
};

class CVPrinterClient {
public:
    ~CVPrinterClient();
    BOOL Init(const char* outputFolder);
    BOOL PrintFile(HWND owner, const char* path);
    DWORD IsPrinting();
    DWORD GetPageCount();
    // out: as many 260-byte buffers as GetPageCount said.
    void GetPageFiles(char** out);
    // A finished print's pages (at most max) and base name, taken in one
    // go under the lock: the state goes back to 0, so that each print is
    // taken once, also a print from another program through the system's
    // print queue, which no whiteboard asked for. FALSE while none is done.
    BOOL TakeDonePages(std::vector<std::string>* pages, std::string* baseName, DWORD max);
    // Whether the whiteboard may show printed pages now (the event above
    // held or let go).
    void SetMayShow(BOOL may);
    void RestoreDefaultPrinter();
    void Uninit();

private:
    CSharedMemory m_mem;
    ST_VPRINTER_SHARE* m_pShare = nullptr;
    std::string m_strDefaultPrinter;
    std::string m_strFolder;
    std::string m_strHomeNote;  // the note naming VELMORA_HOME, when one was left
    HANDLE m_hMayShow = nullptr;
};

BOOL GetDefaultPrinterName(char* buffer, int* size, BOOL* ok);
BOOL SetDefaultPrinterName(const char* name, BOOL* ok);

// The one client of the process (and a test's way to reach it).
CVPrinterClient& VPrinterClient();
BOOL VPrinterInit(const char* outputFolder);
BOOL VPrinterPrintFile(HWND owner, const char* path);
DWORD VPrinterIsPrinting();
void VPrinterRestore();
DWORD VPrinterGetPageCount();
void VPrinterGetPageFiles(char** out);
BOOL VPrinterTakeDonePages(std::vector<std::string>* pages, std::string* baseName, DWORD max);
void VPrinterSetMayShow(BOOL may);
// The base name a print job takes: the text after the last '\' or '/',
// cut before its last '.'.
std::string VPrinterBaseName(const char* path);
