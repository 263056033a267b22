// Class-library extensions: frames, views and control bars (afxwin.h holds
// the frame and view classes that exist so far).
#pragma once
#include "afxwin.h"
