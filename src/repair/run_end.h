// How the examination and the repairs end the program.
#pragma once

#include <stdint.h>

// Prints the refusal's line and ends with exit code 1.
[[noreturn]] void EndRefused(const char* message);
// Prints "Sectors repaired:  " with the count and ends with exit code 0.
[[noreturn]] void EndRepair(int32_t repairedCount);
