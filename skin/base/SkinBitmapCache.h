// Skin bitmap files decoded once per process: a file loaded again, unchanged
// (same size, time and inode) and settled, comes from the decoded pixels
// kept in memory (32 MB of them at most) instead of from the file.
#pragma once

#include <functional>

#include "afxwin.h"

// A bitmap of the caller's own (a DIB section) with the file's pixels; NULL
// when the file cannot be read.
HBITMAP LoadSkinFileCopy(LPCTSTR path);

// Lends the file's decoded bitmap to `use`, which only reads it (a source
// of blits, its size) and leaves it selected in no DC; `use`'s answer, or
// FALSE without a call when the file cannot be read. Nothing is copied when
// the file was decoded before. Calls are taken one at a time.
BOOL UseSkinFile(LPCTSTR path, const std::function<BOOL(HBITMAP)>& use);
