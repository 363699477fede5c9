// Finds and loads one of the program's modules (a shared object of its own, loaded with
// dlopen only when a run needs what it holds): next to the executable (the build tree) or
// where cmake --install puts it relative to bin/.
#pragma once

#include <string>

#include "host/storage/storage_error.h"

namespace host {

// The module `name`'s exported function `entry`, from `path` when it is not empty (a test
// program's), else from beside the program; nullptr with why in `error` when it is
// missing or cannot be loaded. The module stays loaded for the run.
void* LoadModuleEntry(const std::string& name, const std::string& path, const char* entry, ModuleError& error);

}  // namespace host
