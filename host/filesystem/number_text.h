// Numbers as the program's messages write them: thousands grouped by commas.
#pragma once

#include <cstdint>
#include <string>

namespace host {

std::string Grouped(uint64_t value);  // 409185 -> "409,185"

}  // namespace host
