// How a repair ends the program: its summary line.
#pragma once

#include <stdint.h>

// Prints "Sectors repaired:  " with the count and ends with exit code 0.
[[noreturn]] void EndRepair(int32_t repairedCount);
