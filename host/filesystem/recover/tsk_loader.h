// Finds and loads quorvan-tsk.so, once, the first time a run needs it: next to the
// executable (the build tree) or where cmake --install puts it relative to bin/.
#pragma once

#include <string>

#include "host/filesystem/recover/tsk_module_table.h"
#include "host/storage/storage_error.h"

namespace host {

// The module's table; null with `error` a one-line reason when it is missing or unusable.
const QuorvanTskTable* TskModule(ModuleError& error);

// Where the test programs, which live elsewhere in the build tree, find the module: set
// before the first TskModule.
void SetTskModulePath(const std::string& path);

}  // namespace host
