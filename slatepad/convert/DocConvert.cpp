// Documents to page pictures and web pages (see DocConvert.h).
#include "DocConvert.h"

#include "platform_internal.h"

#include <dirent.h>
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

bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    const char* limitText = getenv("VELMORA_TOOL_TIMEOUT");
    const long limit = limitText && atol(limitText) > 0 ? atol(limitText) : kToolTimeLimitSeconds;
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

int ToPages(const std::string& pdf, const std::string& work, const std::string& outDir, const std::string& prefix)
{
    const std::string pages = work + "/pages";
    mkdir(pages.c_str(), 0700);
    if (!Run({"pdftoppm", "-png", "-r", "96", pdf, pages + "/p"}))
        return 0;
    // pdftoppm names them "p-<n>.png", padding n to the width of the count.
    std::map<int, std::string> found;
    for (const std::string& f : PlainFiles(pages)) {
        if (f.size() < 7 || f.compare(0, 2, "p-") || f.compare(f.size() - 4, 4, ".png"))
            continue;
        const std::string digits = f.substr(2, f.size() - 6);
        if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            continue;
        found[atoi(digits.c_str())] = f;
    }
    int n = 0;
    for (const auto& [page, name] : found) {
        if (page != n + 1)
            break;
        const std::string target = outDir + "/" + prefix + std::to_string(page) + ".png";
        if (rename((pages + "/" + name).c_str(), target.c_str()) != 0)
            return 0;
        n++;
    }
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
