// Fuzz target: the messages a receive task reads (the answer to its request
// and the data messages) and the gzip decoder of compressed downloads. The
// first input byte picks the path; the rest is the message or the stream.
#include "FtpProto.h"
#include "ZipFile.h"

#include <cstddef>
#include <cstdint>

namespace {
void Discard(void* ctx, const BYTE* data, size_t len)
{
    // Touch the output so that an out-of-bounds piece is noticed.
    size_t* total = static_cast<size_t*>(ctx);
    if (len)
        *total += data[0] + data[len - 1];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const BYTE* p = data + 1;
    size_t n = size - 1;
    int len = n > FTP_MAX_MSG ? FTP_MAX_MSG : int(n);
    switch (data[0] % 3) {
    case 0: {
        FTP_RECV_RESULT rr;
        FTP_SEND_RESULT sr;
        FTP_SEND_STATUS st;
        FTP_FILE_EOF eof;
        volatile unsigned sink = ftpproto::Command(p, len);
        if (ftpproto::ParseRecvResult(p, len, &rr))
            sink = sink + rr.dwSize + rr.wFileNo;
        if (ftpproto::ParseSendResult(p, len, &sr))
            sink = sink + sr.wResult;
        if (ftpproto::ParseSendStatus(p, len, &st))
            sink = sink + st.dwPos;
        if (ftpproto::ParseFileEof(p, len, &eof))
            sink = sink + eof.dwPos;
        (void)sink;
        break;
    }
    case 1: {
        const BYTE* d = nullptr;
        int dn = 0;
        if (ftpproto::ParseData(p, len, &d, &dn)) {
            volatile BYTE last = d[dn - 1];
            (void)last;
        }
        break;
    }
    default: {
        size_t total = 0;
        GzipDecodeBuffer(p, n, Discard, &total);
        break;
    }
    }
    return 0;
}
