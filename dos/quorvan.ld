/* QUORVAN.COM: one real-mode segment, loaded by DOS at offset 100h after the PSP.
   The file holds code and initialised data; .bss and the stack follow it in memory. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

STACK_SIZE = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(.init_array .init_array.*))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

/* Module-level records are constant-initialised; a dynamic initialiser would need a
   constructor run at start, which the start-up does not do. */
ASSERT(__init_array_end == __init_array_start, "QUORVAN.COM: a global needs a constructor at start-up; make it constant-initialised")

/* DOS starts a .COM with SP at FFFEh; the stack grows down towards .bss. */
ASSERT(__bss_end + STACK_SIZE <= 0xFFFE, "QUORVAN.COM: code, data, .bss and stack do not fit one 64 KiB segment")
