// What DOS gives the program: the command tail and the environment block of the PSP,
// standard output and the exit.
#include "dos/far_memory.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t TAIL_LENGTH_OFFSET = 0x80;
constexpr uint16_t TAIL_TEXT_OFFSET = 0x81;
constexpr uint16_t TAIL_MAX_LENGTH = 127;
constexpr uint16_t ENVIRONMENT_SEGMENT_OFFSET = 0x2C;
constexpr uint16_t ENVIRONMENT_MAX_SIZE = 0x8000;  // DOS keeps an environment below 32 KiB
constexpr uint16_t STANDARD_OUTPUT = 1;

// Offset just past "name=" when the entry at `at` is that variable; 0 otherwise.
uint16_t ValueOffset(uint16_t segment, uint16_t at, const char* name) {
    while (*name != '\0') {
        if (at >= ENVIRONMENT_MAX_SIZE || dos::FarByte(segment, at) != static_cast<uint8_t>(*name)) return 0;
        ++at, ++name;
    }
    return at < ENVIRONMENT_MAX_SIZE && dos::FarByte(segment, at) == '=' ? static_cast<uint16_t>(at + 1) : 0;
}

// Offset of the entry after the one at `at`.
uint16_t NextEntry(uint16_t segment, uint16_t at) {
    while (at < ENVIRONMENT_MAX_SIZE && dos::FarByte(segment, at) != 0) ++at;
    return static_cast<uint16_t>(at + 1);
}

// Copies the NUL-ended text at `at`, cut to fit `room` with its NUL.
void CopyValue(uint16_t segment, uint16_t at, char* out, size_t room) {
    size_t n = 0;
    for (; n + 1 < room && at < ENVIRONMENT_MAX_SIZE && dos::FarByte(segment, at) != 0; ++n, ++at)
        out[n] = static_cast<char>(dos::FarByte(segment, at));
    out[n] = '\0';
}

}  // namespace

namespace platform {

size_t CommandTail(char* out, size_t room) {
    const uint16_t psp = dos::ProgramSegment();
    uint16_t length = dos::FarByte(psp, TAIL_LENGTH_OFFSET);
    if (length > TAIL_MAX_LENGTH) length = TAIL_MAX_LENGTH;
    size_t n = 0;
    for (; n < length && n + 1 < room; ++n) {
        const char c = static_cast<char>(dos::FarByte(psp, static_cast<uint16_t>(TAIL_TEXT_OFFSET + n)));
        if (c == '\r') break;
        out[n] = c;
    }
    out[n] = '\0';
    return n;
}

// The block holds NAME=VALUE entries, each ended by NUL; an empty entry ends it.
bool GetEnvironment(const char* name, char* out, size_t room) {
    const uint16_t segment = dos::FarWord(dos::ProgramSegment(), ENVIRONMENT_SEGMENT_OFFSET);
    if (room == 0) return false;
    for (uint16_t at = 0; at < ENVIRONMENT_MAX_SIZE && dos::FarByte(segment, at) != 0;
         at = NextEntry(segment, at)) {
        const uint16_t value = ValueOffset(segment, at, name);
        if (value == 0) continue;
        CopyValue(segment, value, out, room);
        return true;
    }
    return false;
}

// The core writes short pieces; none comes near the 64 KiB a call can take.
void WriteOutput(const char* bytes, size_t count) {
    const FarPointer buffer = ToFarPointer(bytes);
    Registers r;
    r.ax = 0x4000;
    r.bx = STANDARD_OUTPUT;
    r.cx = static_cast<uint16_t>(count);
    r.ds = buffer.segment;
    r.dx = buffer.offset;
    Interrupt(0x21, r);
}

// The DOS program has no options of its own: every run is the default one.
RunOptions GetRunOptions() { return {}; }

void Exit(int code) {
    Registers r;
    r.ax = Word(0x4C, static_cast<uint8_t>(code));
    Interrupt(0x21, r);
    __builtin_unreachable();
}

}  // namespace platform
