; A boot sector that runs QUORVAN.COM without DOS, for the QEMU tests.
;
; Floppy layout: sector 0 this loader; sector 1 the parameters (word 0: the program's
; sector count; word 2: the Windows version to answer, BH major BL minor, 0 for none;
; bytes 128-255: the PSP command tail, length byte, text and CR; bytes 256-511: the
; environment block); sector 2 on: the program.
;
; The program gets a PSP at 1FF0h:0, so that its code begins at the physical 20000h
; and no sector read crosses a 64 KiB DMA boundary. Of DOS it gets int 21h: 40h
; (write, sent to COM1), 4Ch (exit through isa-debug-exit: QEMU ends with status
; code*2+1), 3306h (true version 6.22) and 440Dh (granted); all else fails with CF.

        bits 16
        org 0x7C00

PSP_SEGMENT     equ 0x1FF0
ENV_SEGMENT     equ 0x1000
PARAMS          equ 0x7E00
COM1            equ 0x3F8
DEBUG_EXIT      equ 0xF4
LOADER_FAILED   equ 0x7F            ; QEMU status 255
TRUE_VERSION    equ 0x1606          ; BL 6, BH 22: DOS 6.22

start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        cld
        mov [drive], dl

        mov bx, PARAMS              ; ES = 0
        mov ax, 1
        call read_sector

        mov cx, [PARAMS]
        mov ax, PSP_SEGMENT
        mov es, ax
        mov bx, 0x100
        mov ax, 2
.next:  jcxz .loaded
        call read_sector
        add bx, 512
        inc ax
        dec cx
        jmp .next

.loaded:                            ; the PSP: int 20h, top of memory, environment, tail
        xor di, di
        xor ax, ax
        mov cx, 0x80
        rep stosb
        mov word [es:0x00], 0x20CD
        mov word [es:0x02], 0xA000
        mov word [es:0x2C], ENV_SEGMENT
        mov si, PARAMS + 128
        mov cx, 128                 ; DI = 80h
        rep movsb
        mov ax, ENV_SEGMENT
        mov es, ax
        xor di, di
        mov cx, 256
        rep movsb

        cli
        mov word [0x21 * 4], int21
        mov [0x21 * 4 + 2], ds
        cmp word [PARAMS + 2], 0
        je .run
        mov word [0x2F * 4], int2f
        mov [0x2F * 4 + 2], ds
.run:   mov ax, PSP_SEGMENT
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0xFFFE
        push word 0
        sti
        jmp PSP_SEGMENT:0x100

; Reads floppy sector AX (1.44 MB: 18 sectors, 2 heads) to ES:BX; keeps AX, BX, CX.
read_sector:
        pusha
        mov si, 3                   ; tries
.try:   push ax
        xor dx, dx
        mov di, 18
        div di                      ; AX = track, DX = sector - 1
        mov cl, dl
        inc cl
        mov dh, al
        and dh, 1                   ; head
        shr ax, 1
        mov ch, al                  ; cylinder
        mov dl, [cs:drive]
        mov ax, 0x0201
        int 0x13
        pop ax
        jnc .done
        dec si
        jz fail
        push ax
        xor ax, ax
        int 0x13                    ; reset, then again
        pop ax
        jmp .try
.done:  popa
        ret

fail:   mov al, LOADER_FAILED
exit:   out DEBUG_EXIT, al
.halt:  cli
        hlt
        jmp .halt

int21:  cld
        cmp ah, 0x40
        je .write
        cmp ah, 0x4C
        je exit
        cmp ax, 0x3306
        je .version
        cmp ax, 0x440D
        je .granted
        mov ax, 1                   ; invalid function
        jmp set_carry
.version:
        mov bx, TRUE_VERSION
        jmp clear_carry
.granted:
        xor ax, ax
        jmp clear_carry
.write: push si
        push cx
        push dx
        mov si, dx
.byte:  jcxz .written
        mov dx, COM1 + 5            ; line status: wait for an empty transmitter
.wait:  in al, dx
        test al, 0x20
        jz .wait
        lodsb
        mov dx, COM1
        out dx, al
        dec cx
        jmp .byte
.written:
        pop dx
        pop cx
        pop si
        mov ax, cx
        jmp clear_carry

; The Windows multiplex answer to 160Ah; every other call comes back unchanged.
int2f:  cmp ax, 0x160A
        jne .other
        xor ax, ax
        mov bx, [cs:PARAMS + 2]
.other: iret

clear_carry:
        push bp
        mov bp, sp
        and byte [bp + 6], 0xFE
        pop bp
        iret
set_carry:
        push bp
        mov bp, sp
        or byte [bp + 6], 1
        pop bp
        iret

drive:  db 0
        times 510 - ($ - $$) db 0
        dw 0xAA55
