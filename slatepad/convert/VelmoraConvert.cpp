// VelmoraConvert: the whiteboard's document converter.
//   VelmoraConvert <.ext> <document> <temp>\temp_ppt.htm <block name> <mode>
// Mode 0 leaves one picture per page in <temp>\temp_ppt ("vpage_<n>.png",
// the page number after the first six characters); mode 1 writes
// <temp>\temp_ppt.htm and the files it uses in <temp>\temp_ppt.files. On
// success it writes the 32-bit value 1 into the named 4-byte block.
#include "DocConvert.h"

#include "platform_internal.h"
#include "windows.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Report(const char* blockName, DWORD value)
{
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, blockName);
    if (!h)
        return;
    if (auto* v = static_cast<DWORD*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 4))) {
        *v = value;
        UnmapViewOfFile(v);
    }
    CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: VelmoraConvert .ext document temp_ppt.htm block mode\n");
        return 2;
    }
    const std::string source = velmora::MapPath(argv[2]);
    const std::string htm = velmora::MapPath(argv[3]);
    const char* block = argv[4];
    const int mode = atoi(argv[5]);
    const size_t slash = htm.find_last_of('/');
    const std::string temp = slash == std::string::npos ? std::string(".") : htm.substr(0, slash);
    // One work folder by a fixed name: a run that was cancelled (its whole
    // process group ended at once) leaves it behind, and the next run clears it.
    const std::string work = temp + "/temp_ppt.work";
    docconvert::RemoveTree(work);
    const bool made = mkdir(work.c_str(), 0700) == 0;
    bool ok = false;
    if (made) {
        if (mode == 1) {
            ok = docconvert::ToHtml(source, work, htm, temp + "/temp_ppt.files");
        } else {
            const std::string pdf = docconvert::ToPdf(source, work);
            ok = !pdf.empty() && docconvert::ToPages(pdf, work, temp + "/temp_ppt", "vpage_") > 0;
        }
        docconvert::RemoveTree(work);
    }
    Report(block, ok ? 1 : 0);
    return ok ? 0 : 1;
}
