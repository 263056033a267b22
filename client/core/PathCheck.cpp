#include "PathCheck.h"

#include "sddl.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool IsDriveLetter(char c)
{
    int u = toupper(static_cast<unsigned char>(c));
    return u >= 'A' && u <= 'Z';
}

BOOL LookUp(const char* path)
{
    std::string p(path);
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(p.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(h);
    return TRUE;
}

}  // namespace

BOOL IsValidPath(const char* path)
{
    if (!path)
        return FALSE;
    size_t n = strlen(path);
    switch (n) {
    case 0:
        return FALSE;
    case 1:
        if (strchr("\\/.", path[0]))
            return TRUE;
        break;
    case 2:
        if (path[1] == ':')
            return IsDriveLetter(path[0]);
        if (!strcmp(path, "..") || !strcmp(path, "\\\\") || !strcmp(path, ".\\"))
            return TRUE;
        break;
    case 3:
        if (path[1] == ':')
            return (path[2] == '\\' || path[2] == '/') && IsDriveLetter(path[0]);
        if (!strcmp(path, "..\\") || !strcmp(path, "../") || !strcmp(path, "\\.\\") || !strcmp(path, "/./"))
            return TRUE;
        break;
    default:
        break;
    }
    return LookUp(path);
}

BOOL CreateOwnerFolder(const char* path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                              &sa.lpSecurityDescriptor, nullptr))
        return FALSE;
    BOOL made = CreateDirectoryA(path, &sa);
    DWORD err = GetLastError();
    LocalFree(sa.lpSecurityDescriptor);
    SetLastError(err);
    return made;
}
