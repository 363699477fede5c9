/*
 * Turns a drive code into channel ports and does the single reads and writes on them. The waiting
 * loop goes through ReadStatus, so a drive that stays busy keeps stepping the watchdog.
 */
#include "disk/ata_ports.h"

#include "disk/watchdog.h"
#include "platform/platform.h"

AtaPorts PortsFor(DriveCode code) {
    AtaPorts ports;
    ports.base = code <= 2 ? PRIMARY_BASE : SECONDARY_BASE;
    ports.selectBit = (code == 2 || code == 4) ? SLAVE_SELECT : 0;
    return ports;
}

uint16_t ReadPortWord(uint16_t port) { return platform::PortIn16(port); }

uint8_t ReadStatus(const AtaPorts& ports) {
    const uint8_t status = platform::PortIn8(static_cast<uint16_t>(ports.base + ATA_STATUS));
    PollWatchdog();
    return status;
}

uint8_t WaitForDrive(const AtaPorts& ports) {
    uint8_t status = ReadStatus(ports);
    while ((status & STATUS_BSY) != 0) status = ReadStatus(ports);
    return status;
}

void PutRegister(const AtaPorts& ports, uint16_t offset, uint8_t value) {
    platform::PortOut8(static_cast<uint16_t>(ports.base + offset), value);
}

void WriteRegister(const AtaPorts& ports, uint16_t offset, uint8_t value) {
    // A busy drive does not accept register writes, so BSY must clear first.
    WaitForDrive(ports);
    PutRegister(ports, offset, value);
}

uint8_t MaskedError(const AtaPorts& ports, uint8_t status) {
    // The error register is meaningful only while ERR is set, so it is not read otherwise.
    if ((status & STATUS_ERR) == 0) return 0;
    return static_cast<uint8_t>(platform::PortIn8(static_cast<uint16_t>(ports.base + ATA_ERROR)) & ERROR_MASK);
}
