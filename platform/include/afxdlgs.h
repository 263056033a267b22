// Dialog classes of the class library (common dialogs).
#pragma once
#include "afxext.h"
