#include "GuidText.h"

#include "rpc.h"

#include <cstring>

BOOL GuidToString(const GUID* guid, char* out)
{
    if (!guid || !out)
        return FALSE;
    RPC_CSTR s = nullptr;
    if (UuidToString(guid, &s) != RPC_S_OK || !s)
        return FALSE;
    memcpy(out, s, 36);
    out[36] = 0;
    RpcStringFree(&s);
    return TRUE;
}

BOOL StringToGuid(const char* text, GUID* guid)
{
    if (!text || !guid || strnlen(text, 37) != 36)
        return FALSE;
    char copy[37];
    memcpy(copy, text, 37);
    GUID g;
    if (UuidFromString(reinterpret_cast<RPC_CSTR>(copy), &g) != RPC_S_OK)
        return FALSE;
    *guid = g;
    return TRUE;
}
