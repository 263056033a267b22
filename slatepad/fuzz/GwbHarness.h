// Whiteboard documents through the page store's loader, then every object's
// blob through SetData of every type (an input starting with 0xEE: the rest
// is the blob). Files go to a private program folder, emptied after every
// input and removed at exit.
#pragma once

#include "PageStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The program folder of the runs: made once, emptied after every input and
// removed at exit, so that no run leaves files behind.
inline const std::string& GwbHarnessHome()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gwbfuzzXXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        std::string d = made ? made : "";
        if (!d.empty()) {
            setenv("VELMORA_HOME", d.c_str(), 1);
            static std::string removeAtExit = d;
            atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(removeAtExit, ec);
            });
        }
        return d;
    }();
    return dir;
}

// Removes everything the last input left in the program folder (the input
// file, extracted backgrounds, logs), keeping the folder.
inline void EmptyGwbHarnessHome()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(GwbHarnessHome(), ec), end; !ec && it != end; it.increment(ec))
        std::filesystem::remove_all(it->path(), ec);
}

// Runs one input; shared by the fuzz target and the kept-input test.
inline void RunGwbInput(const uint8_t* data, size_t size)
{
    const std::string& dir = GwbHarnessHome();
    if (dir.empty())
        return;
    if (size && data[0] == 0xEE) {
        // SetData of every type with the rest as the blob.
        for (DWORD t = 1; t <= 13; ++t) {
            CDrawObj* o = CreateDrawObjByType(t, 1);
            o->SetData(data + 1, DWORD(size - 1));
            BYTE out[256];
            o->GetData(out, sizeof(out));
            RECT r;
            o->GetBoundRect(&r);
            o->HitTest(POINT{3, 3});
            o->Intersects(RECT{0, 0, 50, 50});
            delete o;
        }
        return;
    }
    std::string file = dir + "/in.gwb";
    FILE* f = fopen(file.c_str(), "wb");
    if (!f)
        return;
    fwrite(data, 1, size, f);
    fclose(f);
    CWBPageStore store;
    store.LoadFromFile(file.c_str());
    store.GetObjectCount();
    store.Clear();
    EmptyGwbHarnessHome();
}
