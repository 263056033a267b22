// Fuzz body: bytes into the private-data banner reader and the record-name
// builder. Input: offset (2 bytes), conference name (64 bytes), then the
// private data written at that offset (exactly the bytes that are left, in
// a buffer of their own so that a read past them is caught). Checks: the
// banner never takes more than the bytes after the length byte, and a
// record path never leaves its folder or reaches 260 characters.
#pragma once

#include "ConfPrivateData.h"
#include "platform_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace privdatafuzz {

inline void Check(bool ok)
{
    if (!ok)
        abort();
}

inline void FuzzPrivateData(const uint8_t* data, size_t size)
{
    uint8_t head[66] = {};
    if (data && size)
        memcpy(head, data, size < sizeof head ? size : sizeof head);
    const size_t rest = size > sizeof head ? size - sizeof head : 0;
    std::vector<uint8_t> bytes(data ? data + (size - rest) : nullptr, data ? data + size : nullptr);
    WORD offset;
    memcpy(&offset, head, 2);
    // Half the inputs at the banner's offset, so its reader runs.
    if (offset & 1)
        offset = privdata::kBannerLength;
    const WORD length = WORD(rest > 0xFFFF ? 0xFFFF : rest);
    std::string text;
    const int action = BannerFromPrivateData(offset, length, bytes.empty() ? nullptr : bytes.data(), &text);
    Check(action >= 0 && action <= 2);
    if (action == 2) {
        Check(length >= 2 && length < 260);
        Check(text.size() <= size_t(length) - 1 && text.size() <= bytes[0]);
        Check(memcmp(text.data(), bytes.data() + 1, text.size()) == 0);
        Check(text.find('\0') == std::string::npos);
    }
    if (action == 1)
        Check(length == 1 && bytes[0] == 0);

    char name[64];
    memcpy(name, head + 2, sizeof name);
    const SYSTEMTIME t = {2026, 12, 0, 13, 6, 5, 9, 0};
    char file[MAX_PATH];
    if (!MakeRecordFileName(name, t, file, sizeof file)) {
        Check(file[0] == 0);
        return;
    }
    const std::string f = file;
    Check(f != "." && f != ".." && f.size() >= 20);
    // Single-byte characters only are checked: the second byte of a
    // double-byte character of the code page may be any value from 0x40.
    for (size_t i = 0; i < f.size();) {
        size_t len = velmora::AcpCharLen(f.data() + i, f.size() - i);
        if (len == 1) {
            unsigned char c = (unsigned char)f[i];
            Check(c >= 0x20 && c != 0x7F && c != '/' && c != '\\' && c != ':');
        }
        i += len;
    }
    const char* folder = "C:\\rec";
    char path[MAX_PATH];
    if (ComposeRecordPath(folder, file, path, sizeof path)) {
        const std::string p = path;
        Check(p.size() <= kMaxRecordPath);
        Check(p.rfind("C:\\rec\\", 0) == 0 && p.substr(7) == f);
    } else {
        Check(path[0] == 0);
    }
}

}  // namespace privdatafuzz
