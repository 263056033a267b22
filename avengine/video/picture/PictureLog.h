// Log lines of the picture services: to the video log when it is linked in,
// and to a hook a test may install.
#pragma once

void PictureLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
