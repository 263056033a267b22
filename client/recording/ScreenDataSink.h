// What the screen recorder of the screen library hands every piece of
// screen data to, on its own thread: the library's own interface.
#pragma once

#include "deskshare.h"
