// Password digest and the Base64 coder of the saved logins.
#pragma once

#include "windows.h"

// 32 lower-case hex digits of the MD5 digest of text's bytes, in a buffer of
// the calling thread that its next call overwrites.
char* MD5String(const char* text);

// Base64 with the standard alphabet and '=' pads. The encoder breaks its
// output into lines of 72 characters and keeps up to three bytes between
// calls until the final call.
class CBase64 {
public:
    CBase64();
    void Reset();

    // Encodes len bytes at output (or, when output is null, where the last
    // call stopped); writes a terminating zero that is not counted. Returns
    // the characters written, line feeds included.
    WORD Encode(const BYTE* data, WORD len, char* output, BOOL final);
    // Decodes groups of four characters while the position is below len,
    // stepping over line feeds; stops at a terminating zero. Returns the
    // bytes written.
    WORD Decode(const char* text, WORD len, BYTE* output);

    void EncodeBlock(const BYTE* in, int count, char out[4]);
    int DecodeBlock(const char in[4], BYTE* out);
    static char EncodeChar(BYTE v);
    static BYTE DecodeChar(char c);

private:
    char* m_pOut;
    char m_encoded[4];
    BYTE m_decoded[3];
    BYTE m_input[3];
    WORD m_wFill;
    WORD m_wColumn;
    WORD m_wSpare;
};
