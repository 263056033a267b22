// Received chat records (relayed data type 257): any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChatRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[CHAT_TEXT_BYTES * 2];
  COLORREF colour = 0;
  if (ParseChatRecord(data, size, &colour, text, sizeof text)) {
    // The text is terminated within the buffer.
    if (strnlen(text, sizeof text) >= sizeof text) __builtin_trap();
    // Shown, it is one line.
    if (ChatTextOnOneLine(text).find_first_of("\r\n") != std::string::npos) __builtin_trap();
  }
  // A small buffer cuts on a whole character.
  char small[7];
  ParseChatRecord(data, size, nullptr, small, sizeof small);
  return 0;
}
