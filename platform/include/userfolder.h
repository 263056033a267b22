// The user's own runtime folder, where the kernel keeps his named objects.
#pragma once

#include <string>

namespace velmora {

// $XDG_RUNTIME_DIR/velmora, else ~/.cache/velmora/run-<host name> (no
// session: the print service, ssh), whatever VELMORA_HOME says. Made
// owner-only when missing; "" when it is not a folder of the user's that
// only he may enter.
std::string UserRuntimeFolder();

}  // namespace velmora
