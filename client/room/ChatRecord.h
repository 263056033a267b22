// The chat record (RECORD_CHAT): a COLORREF, then the text as
// UTF-16LE with one NUL unit. 8-bit text is in the ANSI code page; outside
// code page 950 the wire carries Traditional script (mapped on the way out,
// mapped back on the way in).
#pragma once

#include "RelayRecords.h"
#include "windows.h"

#include <cstddef>
#include <string>

// Units of text on the wire, the NUL included: the payload stays within
// 4 + 2 x 2,000 = 4,004 bytes.
#define CHAT_MAX_UNITS 2000
#define CHAT_MAX_PAYLOAD (4 + 2 * CHAT_MAX_UNITS)
// The most 8-bit text one line carries (the send reads its input into
// 2,000 bytes with the NUL); the input takes no more than this.
#define CHAT_LINE_BYTES 1999
// 8-bit buffers for received text: a record's units whole in the widest
// code page (UTF-8).
#define CHAT_TEXT_BYTES 4096

// The byte count of the longest run of whole characters at the start of
// text (in the ANSI code page) that stays within maxBytes.
int ChatTextFits(const char* text, int maxBytes);

// The 8-bit text as UTF-16 units with the NUL (at most CHAT_MAX_UNITS,
// cut before a whole character); the unit count with the NUL.
int ToWideText(const char* text, WCHAR* out, int outUnits);
// UTF-16 units (at most units, up to the first NUL; a lone surrogate
// becomes U+FFFD) as terminated 8-bit text, cut on a whole character to
// fit outSize bytes; the byte count without the NUL.
int FromWideText(const WCHAR* units, int count, char* out, int outSize);

// 8-bit text (the ANSI code page) as one line of a pane: a line break
// (CR, LF, CR LF, VT, FF, and in UTF-8 also NEL, U+2028 and U+2029)
// becomes CHAT_BREAK_MARK_UTF8 in the code page, any other control
// character a space.
std::string ChatTextOnOneLine(const char* text);
// The mark a line break inside a chat text shows as: a down-left arrow,
// which GBK, Big5 and UTF-8 all hold (UTF-8 here).
#define CHAT_BREAK_MARK_UTF8 "\xE2\x86\x99"

// Writes a payload (colour and text) into out (CHAT_MAX_PAYLOAD bytes);
// its length, 4 + 2 x units.
int BuildChatRecord(COLORREF colour, const char* text, BYTE* out);
// Reads a received payload: FALSE when it holds no text (4 bytes or fewer).
// At most (length - 4) / 2 units are read, an odd last byte is dropped.
BOOL ParseChatRecord(const BYTE* data, size_t length, COLORREF* colour, char* text, int textSize);
