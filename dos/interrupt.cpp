// The generic software interrupt: every register of the record in, every register
// (flags included) back out.
#include "platform/platform.h"

namespace {

// The status flags (CF PF AF ZF SF OF) are taken from the record; IF, DF and TF stay ours.
constexpr uint16_t STATUS_FLAGS = 0x08D5;

// At a fixed address, so that the code below reaches it with DS loaded for the call.
platform::Registers callRegisters;
uint8_t callVector;

}  // namespace

namespace platform {

// The vector is patched into the int instruction; the near jump after the patch
// makes the processor fetch the changed instruction.
__attribute__((noinline)) void Interrupt(uint8_t vector, Registers& regs) {
    callRegisters = regs;
    callVector = vector;
    asm volatile(
        "movb %[vector], %%al\n\t"
        "movb %%al, 1f+1\n\t"
        "jmp 0f\n"
        "0:\n\t"
        "pushl %%ebp\n\t"
        "pushfw\n\t"
        "popw %%ax\n\t"
        "andw %[keep], %%ax\n\t"
        "movw %[flags], %%bx\n\t"
        "andw %[status], %%bx\n\t"
        "orw %%bx, %%ax\n\t"
        "pushw %%ax\n\t"
        "popfw\n\t"
        "movw %[ax], %%ax\n\t"
        "movw %[bx], %%bx\n\t"
        "movw %[cx], %%cx\n\t"
        "movw %[dx], %%dx\n\t"
        "movw %[si], %%si\n\t"
        "movw %[di], %%di\n\t"
        "movw %[bp], %%bp\n\t"
        "movw %[es], %%es\n\t"
        "movw %[ds], %%ds\n"
        "1:\n\t"
        ".byte 0xCD, 0x00\n\t"  // int, vector patched above
        "pushfw\n\t"
        "popw %%cs:%[flags]\n\t"
        "movw %%ax, %%cs:%[ax]\n\t"
        "movw %%bx, %%cs:%[bx]\n\t"
        "movw %%cx, %%cs:%[cx]\n\t"
        "movw %%dx, %%cs:%[dx]\n\t"
        "movw %%si, %%cs:%[si]\n\t"
        "movw %%di, %%cs:%[di]\n\t"
        "movw %%bp, %%cs:%[bp]\n\t"
        "movw %%es, %%cs:%[es]\n\t"
        "movw %%ds, %%cs:%[ds]\n\t"
        "movw %%cs, %%ax\n\t"
        "movw %%ax, %%ds\n\t"
        "movw %%ax, %%es\n\t"
        "cld\n\t"
        "movzwl %%sp, %%esp\n\t"  // a handler may have left the high half of ESP changed
        "popl %%ebp"
        : [ax] "+m"(callRegisters.ax), [bx] "+m"(callRegisters.bx), [cx] "+m"(callRegisters.cx),
          [dx] "+m"(callRegisters.dx), [bp] "+m"(callRegisters.bp), [si] "+m"(callRegisters.si),
          [di] "+m"(callRegisters.di), [flags] "+m"(callRegisters.flags), [ds] "+m"(callRegisters.ds),
          [es] "+m"(callRegisters.es)
        : [vector] "m"(callVector), [keep] "i"(static_cast<uint16_t>(~STATUS_FLAGS)), [status] "i"(STATUS_FLAGS)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    regs = callRegisters;
}

}  // namespace platform
