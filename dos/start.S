// Start-up of QUORVAN.COM. DOS enters at 100h with CS = DS = ES = SS = the PSP and
// SP near the top of the segment. The compiled code addresses the stack through ESP
// and expects the direction flag clear and .bss zeroed (DOS leaves that memory as it
// was). The core has no constructors to run: the linker script checks that.
    .code16gcc
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp

    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    calll _Z10RunQuorvanv
    movw $0x4C00, %ax    // RunQuorvan ends the program itself; this only guards its end
    int $0x21
