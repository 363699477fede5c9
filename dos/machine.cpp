// I/O ports, the BIOS tick count and the addresses of the program's buffers.
#include "dos/far_memory.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t TIMER_TICKS_OFFSET = 0x6C;

}  // namespace

namespace platform {

uint8_t PortIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void PortOut8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

uint16_t PortIn16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// The timer interrupt updates the count; one 32-bit read cannot be split by it.
uint32_t TimerTicks() { return dos::FarDword(BIOS_DATA_SEGMENT, TIMER_TICKS_OFFSET); }

// Everything of a .COM program lies in its one segment, so an address is its offset.
FarPointer ToFarPointer(const void* p) {
    return {dos::ProgramSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p))};
}

}  // namespace platform
