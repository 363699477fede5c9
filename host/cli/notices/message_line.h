// A message for standard error as one line: the words of a command line it repeats may
// hold any bytes, and a CR, LF or escape sequence among them would break or rewrite it.
#pragma once

#include <string>

namespace host {

// `text` with every control byte (below 20h, and 7Fh) shown as \xHH.
std::string MessageLine(const std::string& text);

}  // namespace host
