// Fresh file paths in a folder of this process (in memory where /dev/shm is), for the
// files a target needs by name; the end of the process removes the folder, empty by then.
#pragma once

#include <string>

namespace fuzzing {

std::string ScratchPath(const std::string& name);

}  // namespace fuzzing
