// The only door between the core and the machine it runs on.
// One implementation per target, resolved at link time: host/ (a virtual PC on Linux)
// and dos/ (real-mode MS-DOS). The core includes nothing else from outside.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

// One software interrupt's register set, passed in and read back after the call.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0;
    uint16_t flags = 0, ds = 0, es = 0;
};

constexpr uint16_t CARRY_FLAG = 0x0001;

constexpr uint8_t Low(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
constexpr uint8_t High(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
constexpr uint16_t Word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}
inline void SetLow(uint16_t& r, uint8_t v) { r = Word(High(r), v); }
inline void SetHigh(uint16_t& r, uint8_t v) { r = Word(v, Low(r)); }
inline bool CarrySet(const Registers& r) { return (r.flags & CARRY_FLAG) != 0; }
inline void SetCarry(Registers& r, bool on) {
    r.flags = static_cast<uint16_t>(on ? (r.flags | CARRY_FLAG) : (r.flags & ~CARRY_FLAG));
}

struct FarPointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// Issues software interrupt `vector` with `regs` and stores the registers after it.
void Interrupt(uint8_t vector, Registers& regs);

uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
uint16_t PortIn16(uint16_t port);

// The system timer tick count (18.2 per second), as at 0040:006Ch.
uint32_t TimerTicks();

// Copies the value of environment variable `name` (NUL-terminated) into `out`.
// Returns false when the variable is not set. A value longer than the room is cut.
bool GetEnvironment(const char* name, char* out, size_t room);

// Copies the raw command tail (the bytes after the program name, up to but not
// including the closing CR) into `out` and NUL-terminates it; returns its length.
size_t CommandTail(char* out, size_t room);

void WriteOutput(const char* bytes, size_t count);

[[noreturn]] void Exit(int code);

// The real-mode address of a buffer of the core, for ES:BX and DS:SI.
FarPointer ToFarPointer(const void* p);

// How the platform asks the core to run; the default is the program as on DOS.
struct RunOptions {
    bool deepScan = false;  // the whole-disk scan tests every sector, not four per cylinder
};

RunOptions GetRunOptions();

}  // namespace platform
