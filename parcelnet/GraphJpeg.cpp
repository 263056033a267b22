// The picture-to-JPEG conversion before an upload: the picture loaders of
// the platform read BMP, JPEG, PNG or GIF; the JPEG writer writes the copy.
#include "SendManager.h"

#include "gdiimage.h"
#include "platform_internal.h"

#include <vector>

namespace {
constexpr int kJpegQuality = 85;
}

int GraphConvertToJpeg(const char* szSource, const char* szTarget)
{
    if (!szSource || !szTarget)
        return 0;
    HANDLE h = CreateFile(szSource, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD dwHigh = 0;
    DWORD dwSize = GetFileSize(h, &dwHigh);
    // Pictures larger than this are not what a conference shares.
    if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize == 0 || dwSize > 256u * 1024 * 1024) {
        CloseHandle(h);
        return 0;
    }
    std::vector<BYTE> data(dwSize);
    DWORD got = 0;
    BOOL ok = ReadFile(h, data.data(), dwSize, &got, NULL);
    CloseHandle(h);
    if (!ok || got != dwSize)
        return 0;
    HBITMAP bmp = velmora::DecodePicture(data.data(), data.size());
    if (!bmp)
        return 0;
    bool saved = velmora::SaveBitmapJpeg(bmp, velmora::MapPath(szTarget).c_str(), kJpegQuality);
    DeleteObject(bmp);
    return saved ? 1 : 0;
}
