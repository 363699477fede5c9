// Numbers as the program's messages write them: thousands grouped by commas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Numbers listed, each grouped: "63", "63 or 0", "2,048, 63 or 0" (`last` " or ").
inline std::string Listed(const std::vector<uint64_t>& values, const char* last) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : i + 1 == values.size() ? last : ", ") + Grouped(values[i]);
    return text;
}

}  // namespace host
