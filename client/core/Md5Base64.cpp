#include "Md5Base64.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <cstdio>
#include <cstring>

char* MD5String(const char* text)
{
    // One buffer per thread: the login road hashes on worker threads.
    static thread_local char hex[33];
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text), strlen(text));
    for (int i = 0; i < 16; i++)
        snprintf(hex + i * 2, 3, "%02x", digest[i]);
    return hex;
}

CBase64::CBase64()
{
    Reset();
}

void CBase64::Reset()
{
    m_pOut = nullptr;
    m_wFill = 0;
    m_wColumn = 0;
    m_wSpare = 0;
    memset(m_encoded, 0, sizeof m_encoded);
    memset(m_decoded, 0, sizeof m_decoded);
    memset(m_input, 0, sizeof m_input);
}

char CBase64::EncodeChar(BYTE v)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return alphabet[v & 0x3f];
}

BYTE CBase64::DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return BYTE(c - 'A');
    if (c >= 'a' && c <= 'z')
        return BYTE(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return BYTE(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

void CBase64::EncodeBlock(const BYTE* in, int count, char out[4])
{
    BYTE b0 = in[0], b1 = count > 1 ? in[1] : 0, b2 = count > 2 ? in[2] : 0;
    out[0] = EncodeChar(b0 >> 2);
    out[1] = EncodeChar(BYTE(((b0 << 4) & 0x3f) | (b1 >> 4)));
    out[2] = count > 1 ? EncodeChar(BYTE(((b1 << 2) & 0x3f) | (b2 >> 6))) : '=';
    out[3] = count > 2 ? EncodeChar(b2 & 0x3f) : '=';
}

int CBase64::DecodeBlock(const char in[4], BYTE* out)
{
    BYTE a = DecodeChar(in[0]), b = DecodeChar(in[1]), c = DecodeChar(in[2]), d = DecodeChar(in[3]);
    m_decoded[0] = out[0] = BYTE((a << 2) | (b >> 4));
    if (in[2] == '=')
        return 1;
    m_decoded[1] = out[1] = BYTE((b << 4) | (c >> 2));
    if (in[3] == '=')
        return 2;
    m_decoded[2] = out[2] = BYTE((c << 6) | d);
    return 3;
}

WORD CBase64::Encode(const BYTE* data, WORD len, char* output, BOOL final)
{
    char* out = output ? output : m_pOut;
    if (!out)
        return 0;
    char* start = out;
    for (WORD i = 0; i < len; i++) {
        if (m_wFill == 3) {
            EncodeBlock(m_input, 3, m_encoded);
            memcpy(out, m_encoded, 4);
            out += 4;
            m_wColumn += 4;
            if (m_wColumn >= 72) {
                *out++ = '\n';
                m_wColumn = 0;
            }
            m_wFill = 0;
        }
        m_input[m_wFill++] = data[i];
    }
    if (final == 1) {
        if (m_wFill > 0) {
            EncodeBlock(m_input, m_wFill, m_encoded);
            memcpy(out, m_encoded, 4);
            out += 4;
        }
        m_wFill = 0;
        m_wColumn = 0;
    }
    *out = '\0';
    m_pOut = out;
    return WORD(out - start);
}

WORD CBase64::Decode(const char* text, WORD len, BYTE* output)
{
    WORD pos = 0, total = 0;
    while (pos < len) {
        if (text[pos] == '\n') {
            pos++;
            continue;
        }
        // A group cut short by the terminating zero ends the text: nothing
        // past the zero is read.
        char group[4];
        int k = 0;
        while (k < 4 && text[pos + k] != '\0') {
            group[k] = text[pos + k];
            k++;
        }
        if (k < 4)
            break;
        total = WORD(total + DecodeBlock(group, output + total));
        pos = WORD(pos + 4);
    }
    return total;
}
