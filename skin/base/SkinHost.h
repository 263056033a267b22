// What the toolkit takes from the program it is drawn in: the UI font of its
// controls, the language texts and a trace line for what could not be
// loaded. The program hands them over once at start-up, before the first
// window of the toolkit opens; no toolkit file includes a program header.
#pragma once

#include "afxwin.h"

struct SkinHost {
  // The program's UI font; NULL, or a font not yet created: the stock GUI font.
  CFont* uiFont = nullptr;
  // The text of a language key; NULL: "Not found".
  CString (*text)(CString key) = nullptr;
  // Relabels a dialog and its direct children; NULL: the template texts stay.
  void (*relabelDialog)(CWnd* dialog, int dialogId) = nullptr;
  // Writes one trace line (with its line end); NULL: the debug output.
  void (*log)(const char* line) = nullptr;
  // Told the title and text of every box the toolkit puts up; NULL: nothing.
  void (*boxShown)(const char* title, const char* text) = nullptr;
};

// Replaces what the toolkit takes from the program; SkinHost{} gives it
// nothing. Called while no window of the toolkit exists.
void SetSkinHost(const SkinHost& host);

// For the toolkit's own code.
// The UI font once it has been created, else NULL.
CFont* SkinUiFont();
CString SkinText(const char* key);
void SkinRelabelDialog(CWnd* dialog, int dialogId);
void SkinLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SkinBoxShown(const char* title, const char* text);
