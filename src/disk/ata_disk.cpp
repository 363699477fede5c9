#include "disk/ata_disk.h"

#include "disk/ata_ports.h"
#include "disk/watchdog.h"

namespace {

constexpr uint8_t READ_SECTORS = 0x21;  // without retries
constexpr uint8_t IDENTIFY_DEVICE = 0xEC;
constexpr uint8_t CHS_DEVICE_BITS = 0xA0;
constexpr uint8_t LBA_DEVICE_BITS = 0xE0;
constexpr uint16_t SECTOR_WORDS = SECTOR_SIZE / 2;

// The task-file values that address one sector.
struct SectorAddress {
    uint8_t sectorNumber;
    uint8_t cylinderLow;
    uint8_t cylinderHigh;
    uint8_t deviceHead;
};

uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Over the drive's own geometry, not the translated one of the report.
SectorAddress ChsAddressOf(Lba lba, const DriveParams& params, uint8_t selectBit) {
    const ChsAddress chs = SplitLba(lba, params.ataHeads, params.ataSectorsPerTrack);
    return {LowByte(chs.sector), LowByte(chs.cylinder), LowByte(chs.cylinder / 256),
            static_cast<uint8_t>(LowByte(chs.head) | selectBit | CHS_DEVICE_BITS)};
}

// 28 bits of the sector number; bits 28 and up are not sent.
SectorAddress LbaAddressOf(Lba lba, uint8_t selectBit) {
    const int32_t top = lba / 0x100 / 0x100 / 0x100;
    return {LowByte(lba), LowByte(lba / 0x100), LowByte(lba / 0x100 / 0x100),
            static_cast<uint8_t>((top & 0x0F) | selectBit | LBA_DEVICE_BITS)};
}

// The device/head register goes last, just before the command.
void IssueRead(const AtaPorts& ports, const SectorAddress& address) {
    WriteRegister(ports, ATA_SECTOR_COUNT, 1);
    WriteRegister(ports, ATA_SECTOR_NUMBER, address.sectorNumber);
    WriteRegister(ports, ATA_CYLINDER_LOW, address.cylinderLow);
    WriteRegister(ports, ATA_CYLINDER_HIGH, address.cylinderHigh);
    WriteRegister(ports, ATA_DEVICE_HEAD, address.deviceHead);
    WriteRegister(ports, ATA_COMMAND, READ_SECTORS);
}

uint16_t DataPort(const AtaPorts& ports) { return static_cast<uint16_t>(ports.base + ATA_DATA); }

// Word `index` low byte first.
void StoreWord(uint8_t* bytes, uint16_t index, uint16_t word) {
    bytes[2 * index] = static_cast<uint8_t>(word & 0xFF);
    bytes[2 * index + 1] = static_cast<uint8_t>(word >> 8);
}

// All 256 words, whether the drive asks for them or not.
void ReadSectorWords(const AtaPorts& ports, SectorBuffer& buffer) {
    for (uint16_t i = 0; i < SECTOR_WORDS; ++i) {
        WaitForDrive(ports);
        StoreWord(buffer.bytes, i, ReadPortWord(DataPort(ports)));
    }
}

// The words the drive asks for, at most IDENTIFY_WORDS; returns how many were read.
uint16_t ReadRequestedWords(const AtaPorts& ports, IdentifyBlock& block) {
    uint16_t count = 0;
    while (count < IDENTIFY_WORDS && (WaitForDrive(ports) & STATUS_DRQ) != 0) {
        StoreWord(block.bytes, count, ReadPortWord(DataPort(ports)));
        ++count;
    }
    return count;
}

// Waits until BSY is clear; false when the channel reads FFh, as without a device.
bool DeviceAnswers(const AtaPorts& ports) {
    uint8_t status = ReadStatus(ports);
    while ((status & STATUS_BSY) != 0 && status != STATUS_NO_DEVICE) status = ReadStatus(ports);
    return status != STATUS_NO_DEVICE;
}

bool Plausible(const IdentifyBlock& block) {
    const int16_t cylinders = IdentifyWord(block, 1);
    return cylinders > 1 && cylinders != IdentifyWord(block, 6);
}

// Only the select bit: bits 7 and 5 of the device/head register are not set here.
int16_t IdentifyOn(const AtaPorts& ports, IdentifyBlock& block) {
    if (!DeviceAnswers(ports)) return FLAG_FALSE;
    PutRegister(ports, ATA_DEVICE_HEAD, ports.selectBit);
    WriteRegister(ports, ATA_COMMAND, IDENTIFY_DEVICE);
    if (MaskedError(ports, WaitForDrive(ports)) != 0) return FLAG_FALSE;
    const uint16_t count = ReadRequestedWords(ports, block);
    WaitForDrive(ports);
    return count == IDENTIFY_WORDS && Plausible(block) ? FLAG_TRUE : FLAG_FALSE;
}

}  // namespace

int16_t IdentifyWord(const IdentifyBlock& block, uint16_t k) {
    return static_cast<int16_t>(block.bytes[2 * k] | (block.bytes[2 * k + 1] << 8));
}

int16_t AtaReadSector(SectorBuffer& buffer, Lba lba, const DriveParams& params) {
    if (params.driveCode < 1 || params.driveCode > 4) return FLAG_FALSE;
    ArmWatchdog();
    const AtaPorts ports = PortsFor(params.driveCode);
    IssueRead(ports, params.ataLbaMode != FLAG_FALSE ? LbaAddressOf(lba, ports.selectBit)
                                                     : ChsAddressOf(lba, params, ports.selectBit));
    const uint8_t error = MaskedError(ports, WaitForDrive(ports));
    ReadSectorWords(ports, buffer);
    WaitForDrive(ports);
    DisarmWatchdog();
    return error == 0 ? FLAG_TRUE : FLAG_FALSE;
}

int16_t AtaIdentify(DriveCode code, IdentifyBlock& block) {
    ArmWatchdog();
    const int16_t result = IdentifyOn(PortsFor(code), block);
    DisarmWatchdog();
    return result;
}
