// A converter for the document-job tests that keeps the converter's
// contract (command line, 4-byte result block, output files) and follows
// switches from its environment:
//   FAKE_CONVERT       pages (default) | zero (writes 0) | nothing (writes
//                      nothing) | slow (waits to be ended) | child (starts a
//                      child that sleeps, then waits) | hostile (pages, and
//                      links, folders, huge numbers and non-pictures beside)
//   FAKE_PAGES         number of pages (default 3); FAKE_FIRST first number (1)
//   FAKE_PAGE_PNG      the picture each page is a copy of
//   FAKE_CONVERT_LOG   its argument vector is appended here, one per line,
//                      then "--" (and "child <pid>" for a child)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform_internal.h"
#include "windows.h"

namespace {

std::string Env(const char* n, const char* def)
{
    const char* v = getenv(n);
    return v && *v ? v : def;
}

void Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string log = Env("FAKE_CONVERT_LOG", "");
    FILE* lf = log.empty() ? nullptr : fopen(log.c_str(), "a");
    if (lf) {
        for (int i = 0; i < argc; i++)
            fprintf(lf, "%s\n", argv[i]);
        fprintf(lf, "--\n");
        fflush(lf);
    }
    if (argc < 6)
        return 2;
    const std::string mode = Env("FAKE_CONVERT", "pages");
    if (mode == "slow" || mode == "child") {
        if (mode == "child") {
            pid_t pid = fork();
            if (pid == 0) {
                execlp("sleep", "sleep", "120", (char*)nullptr);
                _exit(1);
            }
            if (lf)
                fprintf(lf, "child %d\n", int(pid)), fflush(lf);
        }
        if (lf)
            fprintf(lf, "waiting\n"), fflush(lf);
        for (;;)
            pause();
    }
    const std::string htm = velmora::MapPath(argv[3]);
    const std::string temp = htm.substr(0, htm.find_last_of('/'));
    const std::string png = Env("FAKE_PAGE_PNG", "");
    if (atoi(argv[5]) == 1) {
        Copy(png, htm);
        mkdir((temp + "/temp_ppt.files").c_str(), 0700);
        Copy(png, temp + "/temp_ppt.files/image1.png");
        Copy(png, temp + "/temp_ppt.files/image2.png");
    } else {
        const std::string dir = temp + "/temp_ppt";
        mkdir(dir.c_str(), 0700);
        const int pages = atoi(Env("FAKE_PAGES", "3").c_str());
        const int first = atoi(Env("FAKE_FIRST", "1").c_str());
        for (int i = 0; i < pages; i++)
            Copy(png, dir + "/vpage_" + std::to_string(first + i) + ".png");
        if (mode == "hostile") {
            symlink("/etc/passwd", (dir + "/vpage_9.png").c_str());
            symlink(temp.c_str(), (dir + "/vpage_10.png").c_str());
            mkdir((dir + "/vpage_11.png").c_str(), 0700);
            Copy(png, dir + "/vpage_11.png/inside.png");
            Copy(png, dir + "/vpage_99999999999.png");
            Copy(png, dir + "/vpage_2500.png");
            std::ofstream(dir + "/vpage_4.png") << "not a picture";
            std::ofstream(dir + "/notes.txt") << "no page number";
            std::ofstream(dir + "/vpage_5.gif") << "other kind";
        }
    }
    if (mode == "nothing")
        return 0;
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, argv[4]);
    if (!h)
        return 3;
    auto* v = static_cast<DWORD*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 4));
    *v = mode == "zero" ? 0 : 1;
    UnmapViewOfFile(v);
    CloseHandle(h);
    return 0;
}
