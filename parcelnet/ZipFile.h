// Decoding of compressed downloads: CUnzipFile turns a gzip file (RFC 1952,
// one or more members) into its content. Failures are thrown as
// CZipException with a short text; the caller turns them into a result.
// Only the gzip format is accepted: anything else is an error, never copied
// through.
#pragma once

#include "windows.h"

#include <cstddef>
#include <cstdint>

class CZipException {
public:
    explicit CZipException(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    const char* GetMessage() const { return m_szMessage; }

private:
    char m_szMessage[128];
};

// Streaming gzip decoder over zlib. Feed the input in any pieces; every
// decoded piece goes to the sink. Keeps its state to itself, so several
// decoders may run at once.
class CGzipDecoder {
public:
    // Returns false to stop decoding (e.g. a failed write).
    typedef bool (*Sink)(void* ctx, const BYTE* data, size_t len);

    enum Result { kOk = 0, kDataError = 1, kSinkError = 2, kFatal = 3 };

    CGzipDecoder();
    ~CGzipDecoder();
    // kOk, or the error; after an error the decoder takes no more input.
    Result Feed(const BYTE* data, size_t len, Sink sink, void* ctx);
    // kOk only when the input ended right after a complete member.
    Result Finish();

private:
    Result Start();
    void* m_pStream;  // z_stream
    bool m_bInit;
    bool m_bInMember;   // between a member's header and its trailer
    bool m_bAnyMember;
    Result m_failed;
};

// Decodes a whole buffer; used by the fuzz target and the tests.
CGzipDecoder::Result GzipDecodeBuffer(const BYTE* data, size_t len, void (*out)(void*, const BYTE*, size_t),
                                      void* ctx);

class CZipFile {
public:
    CZipFile(const char* szSource, const char* szOperation);
    virtual ~CZipFile() {}
    // Runs the worker from the source into a new target; throws CZipException.
    void Process(const char* szTarget);

protected:
    // 0 on success.
    virtual int Worker(HANDLE hIn, HANDLE hOut) = 0;

    char m_szSource[260];
    const char* m_szOperation;
};

class CUnzipFile : public CZipFile {
public:
    explicit CUnzipFile(const char* szSource) : CZipFile(szSource, "unzipping") {}

protected:
    int Worker(HANDLE hIn, HANDLE hOut) override;
};
