// UUID services of the RPC runtime: new UUIDs and their text form
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case, no braces).
#pragma once

#include "windef.h"

typedef GUID UUID;
typedef LONG RPC_STATUS;
typedef unsigned char* RPC_CSTR;
#define RPC_S_OK 0
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_OUT_OF_MEMORY 14L

RPC_STATUS WINAPI UuidCreate(UUID* Uuid);
// *StringUuid is allocated; release it with RpcStringFreeA.
RPC_STATUS WINAPI UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid);
RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR StringUuid, UUID* Uuid);
RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* String);
#define UuidToString UuidToStringA
#define UuidFromString UuidFromStringA
#define RpcStringFree RpcStringFreeA
