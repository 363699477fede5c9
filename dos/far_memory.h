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

inline uint8_t FarByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t FarWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint32_t FarDword(uint16_t segment, uint16_t offset) {
    uint32_t value;
    asm volatile("movw %1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

}  // namespace dos
