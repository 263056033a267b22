// Documents to page pictures and web pages (see DocConvert.h).
#include "DocConvert.h"

#include "platform_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace docconvert {

namespace {

std::string Title(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string LowerExt(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.rfind('.');
    std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : e)
        c = char(tolower(static_cast<unsigned char>(c)));
    return e;
}

std::vector<std::string> PlainFiles(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            std::string full = dir + "/" + e->d_name;
            if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                out.push_back(e->d_name);
        }
        closedir(d);
    }
    return out;
}

std::vector<std::string> Soffice(const std::string& work, const char* format, const std::string& source,
                                 const std::string& outDir)
{
    return {"soffice", "--headless", "--norestore", "--nolockcheck", "-env:UserInstallation=file://" + work + "/profile",
            "--convert-to", format, "--outdir", outDir, source};
}

bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

bool ReadFile(const std::string& path, std::string* text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text->append(buf, n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool ValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// LibreOffice names what it writes after the document, and an HTML export
// refers to its pictures by those names, escaped. It is given the document
// through a link named "<stem>.<ext>" in the work folder, so that every
// name it writes is plain ASCII whatever the user called the document.
std::string LinkAs(const std::string& source, const std::string& work, const std::string& stem)
{
    std::string ext = LowerExt(source);
    // Plain text (the whiteboard prints a text file from a copy under the
    // ".rtf" name) goes over as text, in UTF-8: LibreOffice reads a file in
    // the code page as mojibake.
    std::string text;
    if ((ext == "txt" || ext == "rtf") && ReadFile(source, &text) && text.compare(0, 5, "{\\rtf") != 0) {
        const std::string copy = work + "/" + stem + ".txt";
        if (ValidUtf8(text))
            ext = "txt";
        else
            return WriteFile(copy, "\xEF\xBB\xBF" + velmora::AcpToUtf8(text)) ? copy : std::string();
    }
    const std::string link = work + "/" + stem + (ext.empty() ? "" : "." + ext);
    unlink(link.c_str());
    return symlink(Absolute(source).c_str(), link.c_str()) == 0 ? link : std::string();
}

// Documents whose web page is best a picture of every page: presentations
// and PDF files.
bool ShownAsPictures(const std::string& path)
{
    static const char* const kinds[] = {"ppt", "pps", "pot", "pptx", "ppsx", "potx", "odp", "pdf"};
    const std::string e = LowerExt(path);
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return e == k; });
}

std::string EscapeHtml(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string BaseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

long ToolTimeLimit()
{
    const char* limitText = getenv("VELMORA_TOOL_TIMEOUT");
    return limitText && atol(limitText) > 0 ? atol(limitText) : kToolTimeLimitSeconds;
}

bool Run(const std::vector<std::string>& argv, long limitSeconds, const std::string& outputFile)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!outputFile.empty())
        posix_spawn_file_actions_addopen(&fa, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0)
        return false;
    const long limit = limitSeconds > 0 ? limitSeconds : ToolTimeLimit();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    // The tool's end wakes the wait (a process file descriptor); without
    // one, it is looked at every 20 ms.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (pidfd >= 0)
                close(pidfd);
            return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, int(std::min<long long>(left.count(), 60000)));
        } else {
            usleep(20000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    // A tool that hangs is ended, and what it started: LibreOffice's
    // launcher leaves the office process running on its own. The tools run
    // in this program's process group; when it leads that group (as started
    // by the whiteboard or the shell), the group is told to end while this
    // process ignores the signal.
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (getpgrp() == getpid()) {
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTERM, &ignore, &old);
        kill(0, SIGTERM);
        sigaction(SIGTERM, &old, nullptr);
    }
    fprintf(stderr, "%s did not end within %ld s: ended\n", args[0], limit);
    return false;
}

std::string MakeWorkFolder(const std::string& parent)
{
    std::string templ = parent + "/convert.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void RemoveTree(const std::string& dir)
{
    struct stat self;
    if (dir.empty() || lstat(dir.c_str(), &self) != 0)
        return;
    if (!S_ISDIR(self.st_mode)) {
        unlink(dir.c_str());  // a link goes, never what it points to
        return;
    }
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                continue;
            std::string full = dir + "/" + e->d_name;
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(full);
            else
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

std::string ToPdf(const std::string& source, const std::string& work)
{
    if (LowerExt(source) == "pdf")
        return Absolute(source);
    const std::string link = LinkAs(source, work, "document");
    if (link.empty() || !Run(Soffice(work, "pdf", link, work)))
        return "";
    std::string pdf = work + "/document.pdf";
    struct stat st;
    return stat(pdf.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? pdf : "";
}

namespace {

// Runs argv and keeps what it writes on standard output (at most 4 MB) in
// *out; true when it exited 0 within limitSeconds.
bool RunReading(const std::vector<std::string>& argv, long limitSeconds, const std::string& work, std::string* out)
{
    const std::string file = work + "/tool-output.txt";
    const bool ok = Run(argv, limitSeconds, file);
    out->clear();
    FILE* f = fopen(file.c_str(), "rb");
    if (f) {
        char buf[65536];
        size_t n;
        while (out->size() < (4u << 20) && (n = fread(buf, 1, sizeof buf, f)) > 0)
            out->append(buf, n);
        fclose(f);
    }
    unlink(file.c_str());
    return ok && f;
}

// The number after "<key>" at the start of a line of text, -1 when none.
long NumberAfter(const std::string& text, const std::string& key)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        const char* p = text.c_str() + at + key.size();
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p < '0' || *p > '9')
            return -1;
        return strtol(p, nullptr, 10);
    }
    return -1;
}

}  // namespace

int ToPages(const std::string& pdf, const std::string& work, const std::string& outDir, const std::string& prefix,
            std::string* cut, int maxPages, const TimeLimits* limits)
{
    TimeLimits whole;
    if (!limits) {
        whole.totalSeconds = ToolTimeLimit();
        whole.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(whole.totalSeconds);
        limits = &whole;
    }
    const auto deadline = limits->deadline;
    auto left = [&] {
        return long(
            std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count());
    };
    std::string info;
    if (!RunReading({"pdfinfo", pdf}, left(), work, &info))
        return 0;
    const long total = NumberAfter(info, "Pages:");
    if (total <= 0)
        return 0;
    const int wanted = int(std::min<long>(total, std::clamp(maxPages, 1, kMaxPages)));
    // Every page's size in points ("Page    7 size: 612 x 792 pts").
    if (!RunReading({"pdfinfo", "-f", "1", "-l", std::to_string(wanted), pdf}, left(), work, &info))
        return 0;
    const std::string pages = work + "/pages";
    mkdir(pages.c_str(), 0700);
    int n = 0;
    for (int page = 1; page <= wanted; page++) {
        double w = 0, h = 0;
        const std::string key = "Page " + std::string(std::max(0, 4 - int(std::to_string(page).size())), ' ') +
            std::to_string(page) + " size:";
        const size_t at = info.find(key);
        if (at == std::string::npos || sscanf(info.c_str() + at + key.size(), " %lf x %lf", &w, &h) != 2 || w <= 0 ||
            h <= 0)
            break;
        // At 96 dpi, or smaller so that the longer side stays within the cap.
        std::vector<std::string> argv = {"pdftoppm",           "-png",       "-f", std::to_string(page), "-l",
                                         std::to_string(page), "-singlefile"};
        if (std::max(w, h) * 96 / 72 > kMaxPageSide)
            argv.insert(argv.end(), {"-scale-to", std::to_string(kMaxPageSide)});
        else
            argv.insert(argv.end(), {"-r", "96"});
        argv.insert(argv.end(), {pdf, pages + "/p"});
        const auto pageStart = std::chrono::steady_clock::now();
        auto ranPast = [](std::chrono::steady_clock::time_point from, long seconds) {
            return std::chrono::steady_clock::now() - from >= std::chrono::seconds(seconds);
        };
        const long time = left();
        const bool pageLimited = limits->pageSeconds > 0 && limits->pageSeconds < time;
        if (time <= 0 || !Run(argv, pageLimited ? limits->pageSeconds : time)) {
            if (cut && left() <= 0)
                *cut = "the time limit of " + std::to_string(limits->totalSeconds) + " s was met after " +
                    std::to_string(n) + " of " + std::to_string(total) + " pages";
            else if (cut && pageLimited && ranPast(pageStart, limits->pageSeconds))
                *cut = "page " + std::to_string(page) + " was not made within " + std::to_string(limits->pageSeconds) +
                    " s: " + std::to_string(n) + " of " + std::to_string(total) + " pages are made";
            break;
        }
        struct stat st;
        const std::string made = pages + "/p.png";
        if (lstat(made.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            break;
        const std::string target = outDir + "/" + prefix + std::to_string(page) + ".png";
        if (rename(made.c_str(), target.c_str()) != 0)
            break;
        n = page;
    }
    if (cut && cut->empty() && n == wanted && total > wanted)
        *cut = "only the first " + std::to_string(wanted) + " of " + std::to_string(total) + " pages are made";
    return n;
}

bool ToHtml(const std::string& source, const std::string& work, const std::string& htmPath,
            const std::string& filesDir)
{
    const std::string stem = Title(htmPath);
    const std::string filesName = BaseName(filesDir);
    mkdir(filesDir.c_str(), 0700);
    if (ShownAsPictures(source)) {
        // LibreOffice's web export of a presentation or a PDF keeps their
        // text only (its XHTML form of a presentation not even that): the
        // page shows every page as a picture instead.
        const std::string pdf = ToPdf(source, work);
        const int n = pdf.empty() ? 0 : ToPages(pdf, work, filesDir, "slide");
        if (n == 0)
            return false;
        std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                           EscapeHtml(Title(source)) + "</title></head><body>\n";
        for (int i = 1; i <= n; i++)
            page += "<p><img src=\"" + filesName + "/slide" + std::to_string(i) + ".png\" alt=\"" +
                    std::to_string(i) + "\"></p>\n";
        return WriteFile(htmPath, page + "</body></html>\n");
    }
    const std::string out = work + "/html";
    mkdir(out.c_str(), 0700);
    const std::string link = LinkAs(source, work, stem);
    if (link.empty() || !Run(Soffice(work, "html", link, out)))
        return false;
    const std::string pageName = stem + ".html";
    std::string page;
    if (!ReadFile(out + "/" + pageName, &page))
        return false;
    // The pictures move into the files folder; the page's references to
    // them follow.
    for (const std::string& f : PlainFiles(out)) {
        if (f == pageName)
            continue;
        if (rename((out + "/" + f).c_str(), (filesDir + "/" + f).c_str()) != 0)
            return false;
        const std::string from = "\"" + f + "\"", to = "\"" + filesName + "/" + f + "\"";
        for (size_t at = page.find(from); at != std::string::npos; at = page.find(from, at + to.size()))
            page.replace(at, from.size(), to);
    }
    return WriteFile(htmPath, page);
}

}  // namespace docconvert
