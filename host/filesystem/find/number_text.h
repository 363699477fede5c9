// Numbers as the program's messages write them: thousands grouped by commas.
#pragma once

#include <cstdint>
#include <string>

namespace host {

std::string Grouped(uint64_t value);  // 409185 -> "409,185"
// A count and its noun: (1, "file", "files") -> "1 file", (1200, ...) -> "1,200 files".
std::string Counted(uint64_t value, const char* one, const char* many);

}  // namespace host
