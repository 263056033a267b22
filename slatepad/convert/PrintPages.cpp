// velmora-printpages: the virtual printer's companion. The shell's "print"
// starts it with the document while the virtual printer is the default; it
// finds the whiteboard's shared block by name, turns the document into
// "<folder>\<base><n>.<ext>" pictures and sets the page count, then the
// state: 3 when every page is written, 4 when the print failed.
#include "DocConvert.h"

#include "VPrinterClient.h"
#include "platform_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Field(const char* f, size_t size)
{
    return std::string(f, strnlen(f, size));
}

// The block's lock, waited for no longer than the whiteboard's holders keep it.
bool Locked(HANDLE mutex)
{
    const DWORD r = WaitForSingleObject(mutex, kVPrinterLockWaitMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

// A page base name must stay a plain name inside the output folder.
bool PlainName(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: velmora-printpages document\n");
        return 2;
    }
    HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, VPRINTER_SHARE_NAME);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, VPRINTER_SHARE_NAME "Mutex");
    auto* share = map ? static_cast<ST_VPRINTER_SHARE*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!share || !mutex) {
        fprintf(stderr, "velmora-printpages: no whiteboard is waiting for a print\n");
        return 1;
    }
    if (!Locked(mutex)) {
        fprintf(stderr, "velmora-printpages: the whiteboard's lock is not free\n");
        return 1;
    }
    const std::string tag = Field(share->szTag, sizeof share->szTag);
    const std::string folder = velmora::MapPath(Field(share->szFolder, sizeof share->szFolder).c_str());
    // The block holds code-page text, as the whiteboard wrote it; names on
    // disk are UTF-8.
    const std::string base = velmora::AcpToUtf8(Field(share->szBaseName, sizeof share->szBaseName));
    const std::string ext = Field(share->szExt, sizeof share->szExt);
    ReleaseMutex(mutex);
    int pages = 0;
    if (tag == VPRINTER_TAG && PlainName(base) && ext == VPRINTER_PAGE_EXT && !folder.empty()) {
        const std::string work = docconvert::MakeWorkFolder(folder);
        if (!work.empty()) {
            // The shell hands over the document's path in this system's own
            // form; a code-page path is taken too.
            struct stat st;
            const std::string doc = stat(argv[1], &st) == 0 ? std::string(argv[1]) : velmora::MapPath(argv[1]);
            const std::string pdf = docconvert::ToPdf(doc, work);
            if (!pdf.empty())
                pages = docconvert::ToPages(pdf, work, folder, base);
            docconvert::RemoveTree(work);
        }
    }
    if (!Locked(mutex)) {
        fprintf(stderr, "velmora-printpages: the whiteboard's lock is not free\n");
        return 1;
    }
    share->dwPageCount = DWORD(pages);
    share->dwState = pages > 0 ? VPRINTER_STATE_DONE : VPRINTER_STATE_FAILED;
    ReleaseMutex(mutex);
    UnmapViewOfFile(share);
    CloseHandle(map);
    CloseHandle(mutex);
    return pages > 0 ? 0 : 1;
}
