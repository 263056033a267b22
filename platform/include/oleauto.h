// Automation types of the COM runtime: BSTR (UTF-16, length-prefixed, the
// prefix a 32-bit byte count in front of the characters, always
// NUL-terminated) and VARIANT for the types callers use: VT_EMPTY, VT_I4,
// VT_UI4, VT_BOOL and VT_BSTR. Other types are refused as bad types.
#pragma once

#include "objbase.h"

typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19,
};

#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005L)
#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)

typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
  };
} VARIANT;
typedef VARIANT VARIANTARG;

// NULL in gives NULL out; SysAllocStringLen copies cch characters when psz is
// not NULL (else leaves them zero) and appends the terminator.
BSTR WINAPI SysAllocString(const OLECHAR* psz);
BSTR WINAPI SysAllocStringLen(const OLECHAR* psz, UINT cch);
void WINAPI SysFreeString(BSTR bstr);
UINT WINAPI SysStringLen(BSTR bstr);
UINT WINAPI SysStringByteLen(BSTR bstr);

void WINAPI VariantInit(VARIANTARG* pvarg);
// Frees a held BSTR and leaves VT_EMPTY; DISP_E_BADVARTYPE for other types.
HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies (a BSTR is duplicated).
HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
