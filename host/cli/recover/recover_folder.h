// Where --recover may write: a folder that does not exist or is empty, and that does not
// lie on a disk the run reads.
#pragma once

#include <string>
#include <vector>

namespace host {

// Why `folder` cannot take the recovered files; empty when it can.
std::string RecoverFolderRefusal(const std::string& folder, const std::vector<std::string>& diskPaths);

}  // namespace host
