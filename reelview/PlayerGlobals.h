// What the player's windows share: the background picture of the
// application (behind the view and in empty video windows).
#pragma once

#include "platform_internal.h"

class CSkinPicture;

// NULL until the application loaded it.
CSkinPicture* PlayerBackground();
void SetPlayerBackground(CSkinPicture* pPicture);
