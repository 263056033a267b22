#include "ZipFile.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

CZipException::CZipException(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    int n = vsnprintf(m_szMessage, sizeof(m_szMessage), szFormat, args);
    va_end(args);
    if (n < 0)
        m_szMessage[0] = 0;
}

// ---- gzip decoding ----------------------------------------------------------------

namespace {
// 16 + 15: zlib reads the gzip wrapper only (no zlib or raw deflate streams).
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
constexpr size_t kOutChunk = 64 * 1024;
}  // namespace

CGzipDecoder::CGzipDecoder() : m_pStream(new z_stream()), m_bInit(false), m_bInMember(false), m_bAnyMember(false),
                               m_failed(kOk)
{
}

CGzipDecoder::~CGzipDecoder()
{
    z_stream* zs = static_cast<z_stream*>(m_pStream);
    if (m_bInit)
        inflateEnd(zs);
    delete zs;
}

CGzipDecoder::Result CGzipDecoder::Start()
{
    z_stream* zs = static_cast<z_stream*>(m_pStream);
    if (!m_bInit) {
        memset(zs, 0, sizeof(*zs));
        if (inflateInit2(zs, kGzipWindowBits) != Z_OK)
            return kFatal;
        m_bInit = true;
    } else if (inflateReset(zs) != Z_OK) {
        return kFatal;
    }
    m_bInMember = true;
    return kOk;
}

CGzipDecoder::Result CGzipDecoder::Feed(const BYTE* data, size_t len, Sink sink, void* ctx)
{
    if (m_failed != kOk)
        return m_failed;
    z_stream* zs = static_cast<z_stream*>(m_pStream);
    BYTE out[kOutChunk];
    while (len > 0) {
        if (!m_bInMember) {
            Result r = Start();
            if (r != kOk)
                return m_failed = r;
        }
        uInt piece = len > 0x40000000u ? 0x40000000u : (uInt)len;
        zs->next_in = const_cast<Bytef*>(data);
        zs->avail_in = piece;
        int ret = Z_OK;
        do {
            zs->next_out = out;
            zs->avail_out = sizeof(out);
            ret = inflate(zs, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR)
                return m_failed = kDataError;
            if (ret == Z_MEM_ERROR)
                return m_failed = kFatal;
            size_t produced = sizeof(out) - zs->avail_out;
            if (produced && !sink(ctx, out, produced))
                return m_failed = kSinkError;
            if (ret == Z_STREAM_END)
                break;
            // Z_BUF_ERROR: no progress possible with this input; wait for more.
        } while ((zs->avail_in > 0 || zs->avail_out == 0) && ret != Z_BUF_ERROR);
        size_t used = piece - zs->avail_in;
        data += used;
        len -= used;
        if (ret == Z_STREAM_END) {
            m_bInMember = false;
            m_bAnyMember = true;
        } else if (used == 0 && zs->avail_in > 0) {
            return m_failed = kDataError;  // stuck: should not happen
        }
    }
    return kOk;
}

CGzipDecoder::Result CGzipDecoder::Finish()
{
    if (m_failed != kOk)
        return m_failed;
    // Empty input or a member cut short is no valid gzip file.
    if (m_bInMember || !m_bAnyMember)
        return m_failed = kDataError;
    return kOk;
}

namespace {
struct BufferSinkCtx {
    void (*out)(void*, const BYTE*, size_t);
    void* ctx;
};
bool BufferSink(void* p, const BYTE* data, size_t len)
{
    BufferSinkCtx* c = static_cast<BufferSinkCtx*>(p);
    if (c->out)
        c->out(c->ctx, data, len);
    return true;
}
}  // namespace

CGzipDecoder::Result GzipDecodeBuffer(const BYTE* data, size_t len, void (*out)(void*, const BYTE*, size_t),
                                      void* ctx)
{
    CGzipDecoder dec;
    BufferSinkCtx c{out, ctx};
    CGzipDecoder::Result r = dec.Feed(data, len, BufferSink, &c);
    if (r != CGzipDecoder::kOk)
        return r;
    return dec.Finish();
}

// ---- files ------------------------------------------------------------------------

CZipFile::CZipFile(const char* szSource, const char* szOperation) : m_szOperation(szOperation)
{
    snprintf(m_szSource, sizeof(m_szSource), "%s", szSource ? szSource : "");
}

void CZipFile::Process(const char* szTarget)
{
    if (strcmp(szTarget, m_szSource) == 0)
        throw CZipException("target name must be different than source name");
    HANDLE hIn = CreateFile(m_szSource, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hIn == INVALID_HANDLE_VALUE)
        throw CZipException("unable to open source file");
    HANDLE hOut = CreateFile(szTarget, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hOut == INVALID_HANDLE_VALUE) {
        CloseHandle(hIn);
        throw CZipException("unable to create target file");
    }
    int r;
    try {
        r = Worker(hIn, hOut);
    } catch (...) {
        CloseHandle(hIn);
        CloseHandle(hOut);
        throw;
    }
    CloseHandle(hIn);
    CloseHandle(hOut);
    if (r != 0)
        throw CZipException("problem while %s file", m_szOperation);
}

namespace {
bool FileSink(void* ctx, const BYTE* data, size_t len)
{
    HANDLE h = static_cast<HANDLE>(ctx);
    while (len > 0) {
        DWORD piece = len > 0x40000000u ? 0x40000000u : (DWORD)len;
        DWORD written = 0;
        if (!WriteFile(h, data, piece, &written, NULL) || written == 0)
            return false;
        data += written;
        len -= written;
    }
    return true;
}
}  // namespace

int CUnzipFile::Worker(HANDLE hIn, HANDLE hOut)
{
    CGzipDecoder dec;
    std::vector<BYTE> buf(256 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(hIn, buf.data(), (DWORD)buf.size(), &got, NULL))
            return 1;
        if (got == 0)
            break;
        CGzipDecoder::Result r = dec.Feed(buf.data(), got, FileSink, hOut);
        if (r == CGzipDecoder::kFatal)
            throw CZipException("problem with zipping/unzipping operation : %d", 1);
        if (r != CGzipDecoder::kOk)
            return 1;
    }
    return dec.Finish() == CGzipDecoder::kOk ? 0 : 1;
}
