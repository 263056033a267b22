// Built without SDL2: only the headless screen exists.
#include "display.h"

namespace veldisplay {
std::unique_ptr<Backend> CreateSdl() { return nullptr; }
}  // namespace veldisplay
