// Media-object helpers: media types whose format block is task memory.
#pragma once

#include "mediaobj.h"

// Zeroes the type and allocates a format block of cbFormat bytes (none for 0).
HRESULT WINAPI MoInitMediaType(DMO_MEDIA_TYPE* pmt, DWORD cbFormat);
// Frees the format block, releases pUnk and zeroes the format fields.
HRESULT WINAPI MoFreeMediaType(DMO_MEDIA_TYPE* pmt);
// Deep copy: a format block of its own, pUnk AddRef'd.
HRESULT WINAPI MoCopyMediaType(DMO_MEDIA_TYPE* pmtDest, const DMO_MEDIA_TYPE* pmtSrc);
