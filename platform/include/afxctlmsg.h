// Messages, styles and codes of the standard and common controls for the
// class library's control wrappers: the window manager's own headers, and
// the standard controls' class names, which they do not spell out.
#pragma once
#include "windows.h"
#include "commctrl.h"

#ifndef WC_BUTTON
#define WC_BUTTON "Button"
#define WC_STATIC "Static"
#define WC_EDIT "Edit"
#define WC_LISTBOX "ListBox"
#define WC_COMBOBOX "ComboBox"
#define WC_SCROLLBAR "ScrollBar"
#endif
