// The software interrupts the program calls.
#pragma once

#include <stdint.h>

constexpr uint8_t DISK_SERVICES = 0x13;       // BIOS fixed-disk services
constexpr uint8_t DOS_SERVICES = 0x21;        // MS-DOS function calls
constexpr uint8_t MULTIPLEX_SERVICES = 0x2F;  // the multiplex interrupt Windows answers on
