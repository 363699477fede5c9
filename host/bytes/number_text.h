// Numbers as the program's messages write them: thousands grouped by commas.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// 409185 -> "409,185"
inline std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// A count and its noun: (1, "file", "files") -> "1 file", (1200, ...) -> "1,200 files".
inline std::string Counted(uint64_t value, const char* one, const char* many) {
    return Grouped(value) + " " + (value == 1 ? one : many);
}

}  // namespace host
