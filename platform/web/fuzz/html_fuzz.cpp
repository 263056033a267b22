// Fuzz target: any bytes as a page, laid out, drawn and clicked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "velweb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto fetcher = std::make_shared<velweb::RecordingFetcher>();
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(d, 200, 150));
        return d;
    }();
    fetcher->Serve("http://h/p.htm", "text/html", std::string(reinterpret_cast<const char*>(data), size));
    velweb::Browser b(fetcher);
    b.SetSize(200, 150);
    b.Navigate("http://h/p.htm");
    b.Draw(dc);
    b.MouseMove(20, 20);
    b.LButtonDown(20, 20);
    b.LButtonUp(20, 20);
    return 0;
}
