// Where the product's libraries and modules are.
#pragma once

#include <string>

namespace velmora {

// Folder of the platform's own libraries, resolved (no trailing slash; ""
// when unknown). The product's libraries and modules lie beside them and are
// opened by their path in it: a bare name is looked up through the caller's
// run path, which a tool that wraps dlopen (ThreadSanitizer) replaces with
// its own, and LD_LIBRARY_PATH comes first.
std::string LibraryFolder();

}  // namespace velmora
