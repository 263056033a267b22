// What the screen recorder of the screen library hands every piece of
// screen data to, on its own thread.
#pragma once

#include "windows.h"

#ifndef VELMORA_ISCREENDATASINK_DEFINED
#define VELMORA_ISCREENDATASINK_DEFINED
class IScreenDataSink {
public:
    virtual void OnScreenData(DWORD dwFlags, const BYTE* pData, int nLen) = 0;

protected:
    ~IScreenDataSink() = default;
};
#endif
