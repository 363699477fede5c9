// Text for the disk map's SVG: any bytes made safe XML character data, and numbers as a
// reader takes them in, grouped as the program's messages group them.
#pragma once

#include <cstdint>
#include <string>

#include "host/bytes/number_text.h"  // Grouped, Counted: numbers as every message writes them

namespace host {

// `text` as XML character data: &, <, > and " escaped, bytes that are not UTF-8 and the
// control characters XML forbids written as U+FFFD, so that a path of any bytes is safe.
std::string XmlText(const std::string& text);

// `text` cut to its first and last bytes around "...", at most `room` bytes in all, when it
// is longer; a UTF-8 sequence is never split.
std::string Shortened(const std::string& text, size_t room);

// A count of 512-byte sectors as a size: "512 B", "49.2 MiB", "8.0 TiB".
std::string SectorsAsSize(uint64_t sectors);

// A coordinate with at most two decimals, no trailing zeros: "20", "20.5", "20.25".
std::string Coordinate(double value);

}  // namespace host
