// The drive codes of the PC: DL of int 13h for the BIOS hard disks, and the core's codes
// of the run notes (BIOS disks as in DL, the ATA positions 1 to 4).
#pragma once

#include <cstdint>

namespace host {

constexpr int16_t FIRST_BIOS_DRIVE_CODE = 0x80;  // BIOS hard disk 1

}  // namespace host
