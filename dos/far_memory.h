// Reads outside the program's own segment (the environment block, the BIOS data
// area) go through FS, which the compiled code never uses.
#pragma once

#include <stdint.h>

namespace dos {

// The program's segment: CS = DS = ES = SS = the PSP for a .COM program.
inline uint16_t ProgramSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// One byte, word or dword at segment:offset; %z0 gives the move its operand size.
template <typename T>
inline T FarRead(uint16_t segment, uint16_t offset) {
    T value;
    asm volatile("movw %1, %%fs\n\tmov%z0 %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint8_t FarByte(uint16_t segment, uint16_t offset) { return FarRead<uint8_t>(segment, offset); }
inline uint16_t FarWord(uint16_t segment, uint16_t offset) { return FarRead<uint16_t>(segment, offset); }
inline uint32_t FarDword(uint16_t segment, uint16_t offset) { return FarRead<uint32_t>(segment, offset); }

}  // namespace dos
