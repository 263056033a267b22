// Whiteboard documents through the page store's loader, then every object's
// blob through SetData of every type (an input starting with 0xEE: the rest
// is the blob). Files go to a private program folder.
#pragma once

#include "PageStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

// Runs one input; shared by the fuzz target and the kept-input test.
inline void RunGwbInput(const uint8_t* data, size_t size)
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/gwbfuzzXXXXXX";
        std::string d = mkdtemp(tmpl);
        setenv("VELMORA_HOME", d.c_str(), 1);
        return d;
    }();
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
    // Extracted backgrounds are the store's: remove them between inputs.
    std::string cmd = dir + "/temp";
    if (DIR* d = opendir(cmd.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((cmd + "/" + e->d_name).c_str());
        closedir(d);
    }
}
