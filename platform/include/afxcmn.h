// Common-control wrappers of the class library (over the controls of the
// window manager).
#pragma once
#include "afxwin.h"
