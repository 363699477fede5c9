# Prints the size of a DOS program and how much of its 64 KiB segment it takes with
# .bss and the stack. The linker script refuses a program that does not fit.
file(SIZE ${PROGRAM} fileBytes)
file(STRINGS ${MAP} bssEndLine REGEX "__bss_end = \\.")
file(STRINGS ${MAP} stackLine REGEX "STACK_SIZE = ")
string(REGEX MATCH "0x[0-9a-f]+" bssEnd "${bssEndLine}")
string(REGEX MATCH "0x[0-9a-f]+" stack "${stackLine}")
math(EXPR used "${bssEnd} + ${stack}")
get_filename_component(name ${PROGRAM} NAME)
message(STATUS "${name}: ${fileBytes} bytes; with .bss and the stack it uses ${used} of 65536 bytes of its segment")
