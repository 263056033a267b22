#include "PlayerGlobals.h"

namespace {
CSkinPicture* g_pBackground = nullptr;
}

CSkinPicture* PlayerBackground()
{
    return g_pBackground;
}

void SetPlayerBackground(CSkinPicture* pPicture)
{
    g_pBackground = pPicture;
}
