// Storage's and the recovery's failure values printed in the program's own words, for
// the messages of failed assertions.
#pragma once

#include <ostream>

#include "host/cli/notices/storage_words.h"
#include "host/cli/recover/output_words.h"

namespace host {

inline std::ostream& operator<<(std::ostream& out, const StorageError& error) { return out << StorageErrorText(error); }
inline std::ostream& operator<<(std::ostream& out, const OutputError& error) { return out << OutputErrorText(error); }

}  // namespace host
