#include "ata_register_probe.h"

#include "platform/platform.h"

namespace {

constexpr uint16_t CHANNELS[] = {0x1F0, 0x170};
constexpr uint8_t SELECT_DEVICE[] = {0xA0, 0xB0};
constexpr uint8_t IDENTIFY_DEVICE = 0xEC;
constexpr uint16_t DEVICE = 6, STATUS = 7;
constexpr uint8_t BSY = 0x80, DRQ = 0x08;
constexpr uint16_t WAIT_LIMIT = 60000;  // status reads before a busy device counts as stuck

void Print(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    platform::WriteOutput(text, n);
}

void PrintHex(uint16_t value, int digits) {
    char text[5] = {};
    for (int i = digits - 1; i >= 0; --i, value = static_cast<uint16_t>(value >> 4))
        text[i] = "0123456789ABCDEF"[value & 0x0F];
    Print(text);
}

void Out(uint16_t base, uint16_t offset, uint8_t value) { platform::PortOut8(static_cast<uint16_t>(base + offset), value); }
uint8_t In(uint16_t base, uint16_t offset) { return platform::PortIn8(static_cast<uint16_t>(base + offset)); }

// "<base> <step>: r1 r2 r3 r4 r5 r6 r7"
void PrintRegisters(uint16_t base, const char* step) {
    PrintHex(base, 3);
    Print(" ");
    Print(step);
    Print(":");
    for (uint16_t offset = 1; offset <= 7; ++offset) {
        Print(" ");
        PrintHex(In(base, offset), 2);
    }
    Print("\r\n");
}

uint8_t WaitWhileBusy(uint16_t base) {
    uint8_t status = In(base, STATUS);
    for (uint16_t n = 0; (status & BSY) != 0 && status != 0xFF && n < WAIT_LIMIT; ++n) status = In(base, STATUS);
    return status;
}

// Offsets 1 to 5 (features, sector count, sector number, cylinder low and high) with
// `device` selected.
void WriteTaskFile(uint16_t base, int device, uint8_t first) {
    Out(base, DEVICE, SELECT_DEVICE[device]);
    for (uint16_t offset = 1; offset <= 5; ++offset) Out(base, offset, static_cast<uint8_t>(first + 0x11 * (offset - 1)));
}

// Issues IDENTIFY DEVICE to `device`: the registers after it, the count of words offered
// while DRQ stays set, the registers after them.
void ProbeIdentify(uint16_t base, int device) {
    Out(base, DEVICE, SELECT_DEVICE[device]);
    Out(base, STATUS, IDENTIFY_DEVICE);
    WaitWhileBusy(base);
    PrintRegisters(base, device == 0 ? "identify 0" : "identify 1");
    uint16_t words = 0;
    while (words < 300 && (WaitWhileBusy(base) & DRQ) != 0) {
        platform::PortIn16(base);
        ++words;
    }
    PrintHex(base, 3);
    Print(" words: ");
    PrintHex(words, 4);
    Print("\r\n");
    PrintRegisters(base, device == 0 ? "after 0" : "after 1");
}

// Every value printed follows from the probe's own writes and commands, not from what
// the BIOS left behind.
void ProbeChannel(uint16_t base) {
    WriteTaskFile(base, 1, 0x11);
    ProbeIdentify(base, 0);
    ProbeIdentify(base, 1);
    Out(base, DEVICE, SELECT_DEVICE[0]);
    PrintRegisters(base, "device 0");
    Out(base, DEVICE, SELECT_DEVICE[1]);
    PrintRegisters(base, "device 1");
    WriteTaskFile(base, 0, 0x66);
    PrintRegisters(base, "device 0");
    Out(base, DEVICE, SELECT_DEVICE[1]);
    PrintRegisters(base, "device 1");
}

}  // namespace

void ProbeAtaRegisters() {
    for (uint16_t base : CHANNELS) ProbeChannel(base);
}
