// PROBE.COM: checks the DOS platform functions where the core's runs do not reach
// them, or not in every way: each register of the generic interrupt call in and out,
// the carry flag both ways, the vector patched per call, the flags the program keeps,
// the tick count against int 1Ah, and byte and word port access. Prints one line per
// check and ends with the number of failed checks as its exit code.
#include "platform/platform.h"

using platform::Registers;

// Test handlers at user vectors 60h and 61h. 60h adds 1 to AX, BX, CX, DX, SI, DI and
// BP, swaps DS and ES and flips the caller's carry flag; 61h subtracts 1 from AX to BP.
asm(R"(
    .code16
    .text
probeAdd:
    incw %ax
    incw %bx
    incw %cx
    incw %dx
    incw %si
    incw %di
    incw %bp
    pushw %ds
    pushw %es
    popw %ds
    popw %es
    pushw %bp
    movw %sp, %bp
    xorb $1, 6(%bp)
    popw %bp
    iret
probeSubtract:
    decw %ax
    decw %bx
    decw %cx
    decw %dx
    decw %si
    decw %di
    decw %bp
    iret
    .code16gcc
)");

extern "C" void probeAdd();
extern "C" void probeSubtract();

namespace {

constexpr uint8_t ADD_VECTOR = 0x60, SUBTRACT_VECTOR = 0x61;
constexpr uint16_t INTERRUPT_FLAG = 0x0200, DIRECTION_FLAG = 0x0400;
constexpr uint16_t COM1_SCRATCH = 0x3FF;
constexpr uint32_t TICK_WAIT_LIMIT = 50000000;  // far beyond one tick (55 ms) on any machine that runs

int failures = 0;

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

void Report(const char* check, bool ok) {
    platform::WriteOutput(check, Length(check));
    const char* result = ok ? ": ok\r\n" : ": FAILED\r\n";
    platform::WriteOutput(result, Length(result));
    if (!ok) ++failures;
}

void SetVector(uint8_t vector, void (*handler)()) {
    const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
    const uint32_t at = vector * 4u;
    asm volatile("cli\n\t"
                 "xorw %%ax, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "movw %0, %%fs:(%1)\n\t"
                 "movw %%cs, %%fs:2(%1)\n\t"
                 "sti"
                 :
                 : "r"(offset), "r"(at)
                 : "ax", "memory");
}

Registers Distinct(bool carry) {
    Registers r;
    r.ax = 0x1111, r.bx = 0x2222, r.cx = 0x3333, r.dx = 0x4444;
    r.si = 0x5555, r.di = 0x6666, r.bp = 0x7777, r.ds = 0x1234, r.es = 0x5678;
    platform::SetCarry(r, carry);
    return r;
}

bool Shifted(const Registers& r, int by) {
    const auto at = [by](uint16_t v) { return static_cast<uint16_t>(v + by); };
    return r.ax == at(0x1111) && r.bx == at(0x2222) && r.cx == at(0x3333) && r.dx == at(0x4444) &&
           r.si == at(0x5555) && r.di == at(0x6666) && r.bp == at(0x7777);
}

uint16_t OwnFlags() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return flags;
}

void CheckInterruptCall() {
    Registers a = Distinct(false);
    platform::Interrupt(ADD_VECTOR, a);
    Report("interrupt registers in and out", Shifted(a, 1) && a.ds == 0x5678 && a.es == 0x1234);

    Registers b = Distinct(true);
    platform::Interrupt(ADD_VECTOR, b);
    Report("interrupt carry flag in and out", platform::CarrySet(a) && !platform::CarrySet(b));

    Registers c = Distinct(false), d = Distinct(false);
    platform::Interrupt(SUBTRACT_VECTOR, c);
    platform::Interrupt(ADD_VECTOR, d);
    Report("interrupt vector patched per call", Shifted(c, -1) && c.ds == 0x1234 && Shifted(d, 1));

    const uint16_t flags = OwnFlags();
    Report("interrupts stay enabled, direction flag clear",
           (flags & INTERRUPT_FLAG) != 0 && (flags & DIRECTION_FLAG) == 0);
}

void CheckTicks() {
    const uint32_t before = platform::TimerTicks();
    Registers r;
    r.ax = 0x0000;  // int 1Ah function 00h: the tick count in CX:DX
    platform::Interrupt(0x1A, r);
    const uint32_t bios = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    const uint32_t after = platform::TimerTicks();
    Report("tick count as int 1Ah reads it", before <= bios && bios <= after);

    uint32_t waited = 0;
    while (platform::TimerTicks() == after && waited < TICK_WAIT_LIMIT) ++waited;
    Report("tick count advances", waited < TICK_WAIT_LIMIT);
}

void CheckPorts() {
    platform::PortOut8(COM1_SCRATCH, 0x5A);
    const bool first = platform::PortIn8(COM1_SCRATCH) == 0x5A;
    platform::PortOut8(COM1_SCRATCH, 0xA5);
    Report("byte port out and in", first && platform::PortIn8(COM1_SCRATCH) == 0xA5);
    // A word read at 3FEh takes the scratch register as its high byte.
    Report("word port in", platform::High(platform::PortIn16(COM1_SCRATCH - 1)) == 0xA5);
}

}  // namespace

void RunQuorvan() {
    SetVector(ADD_VECTOR, probeAdd);
    SetVector(SUBTRACT_VECTOR, probeSubtract);
    CheckInterruptCall();
    CheckTicks();
    CheckPorts();
    platform::Exit(failures);
}
