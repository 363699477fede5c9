// The words of the recovery's failures: why the --recover folder, a folder or a file under
// it could not be made or written, and why a file system's files could not be read at all.
#pragma once

#include <string>

#include "host/filesystem/recover/recovery_values.h"

namespace host {

// "No space left on device", "too many entries of that name", "cannot make OUT: ...", ...
std::string OutputErrorText(const OutputError& error);
// "its geometry is not pinned down", "its root folder cannot be read: ...", ...
std::string UnreadText(const FileSystemUnread& unread);

}  // namespace host
