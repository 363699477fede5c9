/*
 * Builds message text from counts, with commas and the fitting noun.
 */
#include "host/filesystem/find/number_text.h"

namespace host {

std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    // Working from the right, 1234567 becomes 1234,567 and then 1,234,567; stopping at 3 avoids a
    // leading comma.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string Counted(uint64_t value, const char* one, const char* many) {
    return Grouped(value) + " " + (value == 1 ? one : many);
}

}  // namespace host
