// The rich text the rich edit control streams: a reader and a writer for the
// subset that carries runs of characters with their format (font table,
// colour table, \b \i \ul \strike \fs \cf \f \plain, \par and \line, \tab,
// \uN with its fallback skipped, \'hh in the font's or document's code page).
// Other destinations (style sheets, pictures, objects, document info,
// \* groups) are skipped; paragraph formats are dropped.
//
// Control characters other than tab and line break are dropped.
// The reader never reads past the bytes it is given: a truncated or
// malformed document yields the runs read so far. Nesting, table sizes,
// names, numbers and the text itself are bounded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "windows.h"

namespace velrtf {

struct CharFormat {
  COLORREF color = 0;
  bool autoColor = true;
  std::string face;  // UTF-8
  LONG twips = 200;
  DWORD effects = 0;  // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT
  bool operator==(const CharFormat& o) const {
    return color == o.color && autoColor == o.autoColor && face == o.face && twips == o.twips && effects == o.effects;
  }
};

struct Run {
  std::u32string text;  // a line break is '\r'
  CharFormat format;
};

// Appends one character as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// True when the bytes start as a rich text document does ("{\rtf").
bool LooksLikeRtf(const char* data, size_t size);
// Reads a document; `base` is the format of text before any formatting
// (and what \plain returns to). At most maxChars characters are read.
// False (and nothing read) when the bytes are not rich text.
bool ReadRtf(const char* data, size_t size, const CharFormat& base, size_t maxChars, std::vector<Run>* runs);
// Writes runs as a document that ReadRtf reads back to the same runs
// (characters beyond ASCII as \uN with a '?' fallback).
std::string WriteRtf(const std::vector<Run>& runs);

}  // namespace velrtf
