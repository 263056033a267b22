// Documents to page pictures and web pages (see DocConvert.h).
#include "DocConvert.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::vector<std::string> Soffice(const std::string& work, const char* format, const std::string& source)
{
    return {"soffice", "--headless", "--norestore", "--nolockcheck", "-env:UserInstallation=file://" + work + "/profile",
            "--convert-to", format, "--outdir", work, Absolute(source)};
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
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    if (dir.empty())
        return;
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
    if (!Run(Soffice(work, "pdf", source)))
        return "";
    std::string pdf = work + "/" + Title(source) + ".pdf";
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
    const std::string out = work + "/html";
    mkdir(out.c_str(), 0700);
    std::vector<std::string> args = Soffice(work, "html", source);
    args[args.size() - 2] = out;
    if (!Run(args))
        return false;
    const std::string page = Title(source) + ".html";
    bool havePage = false;
    mkdir(filesDir.c_str(), 0700);
    for (const std::string& f : PlainFiles(out)) {
        if (f == page) {
            havePage = rename((out + "/" + f).c_str(), htmPath.c_str()) == 0;
        } else if (rename((out + "/" + f).c_str(), (filesDir + "/" + f).c_str()) != 0) {
            return false;
        }
    }
    return havePage;
}

}  // namespace docconvert
