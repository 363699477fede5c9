// One ATA device as a host sees it through the task-file registers: register values,
// BSY/DRQ/ERR and the error register, IDENTIFY DEVICE, READ SECTORS in CHS and LBA mode,
// and a guarded data port. The ports it sits on are the channel's (ata_controller.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "host/pc/ata_identify.h"
#include "host/storage/disk_stack.h"

namespace host {

// Register offsets from the channel's base port.
constexpr uint16_t ATA_REG_DATA = 0;
constexpr uint16_t ATA_REG_ERROR = 1;  // features on write
constexpr uint16_t ATA_REG_SECTOR_COUNT = 2;
constexpr uint16_t ATA_REG_SECTOR_NUMBER = 3;  // LBA bits 0-7
constexpr uint16_t ATA_REG_CYLINDER_LOW = 4;   // LBA bits 8-15
constexpr uint16_t ATA_REG_CYLINDER_HIGH = 5;  // LBA bits 16-23
constexpr uint16_t ATA_REG_DEVICE = 6;         // DEV bit 4, LBA bit 6, head or LBA bits 24-27
constexpr uint16_t ATA_REG_STATUS = 7;         // command on write

constexpr uint8_t ATA_BSY = 0x80;
constexpr uint8_t ATA_DRDY = 0x40;
constexpr uint8_t ATA_DSC = 0x10;
constexpr uint8_t ATA_DRQ = 0x08;
constexpr uint8_t ATA_ERR = 0x01;

constexpr uint8_t ATA_ERROR_UNC = 0x40;   // uncorrectable data
constexpr uint8_t ATA_ERROR_IDNF = 0x10;  // ID not found: no such sector
constexpr uint8_t ATA_ERROR_ABRT = 0x04;  // command aborted

constexpr uint8_t ATA_IDENTIFY_DEVICE = 0xEC;
constexpr uint8_t ATA_READ_SECTORS = 0x20;
constexpr uint8_t ATA_READ_SECTORS_NO_RETRY = 0x21;

constexpr uint16_t ATA_NO_DATA = 0xFFFF;  // the data port outside a transfer

struct AtaFaults {
    uint32_t busySeconds = 0;  // every command keeps BSY set this long, on the PC clock
    bool busyForever = false;  // from the next command on, BSY never clears
    // The command ends with ERR and this error register; its data is still offered.
    std::optional<uint8_t> identifyError;
    std::optional<uint8_t> readError;
    std::optional<uint16_t> wordsPerBlock;       // DRQ drops after this many words of a block
    std::set<uint64_t> unreadable;               // sectors that fail with uncorrectable data
    std::set<uint64_t> failingWithData;          // likewise, but their data is still offered
    std::map<uint16_t, uint16_t> identifyWords;  // reported instead of the generated words
};

// The byte registers of one position's task file as they read back.
struct TaskFileRegisters {
    uint8_t error;
    uint8_t sectorCount;
    uint8_t sectorNumber;
    uint8_t cylinderLow;
    uint8_t cylinderHigh;
    uint8_t device;
    uint8_t status;

    uint8_t Read(uint16_t offset) const;         // 1 to 7
    void Write(uint16_t offset, uint8_t value);  // 2 to 6; features and command are not kept
};

// The PC's timer tick count (18.2 per second), read when the drive measures busy time.
using TickSource = std::function<uint32_t()>;

class AtaDrive {
public:
    AtaDrive(DiskStack storage, std::string serial, TickSource ticks);

    uint8_t ReadRegister(uint16_t offset);  // 1 to 7
    void WriteRegister(uint16_t offset, uint8_t value);  // 1 to 6 task file, 7 command
    uint16_t ReadData();

    DiskStack& Storage() { return storage_; }
    AtaFaults faults;

private:
    bool Busy();
    uint8_t Status();
    void Execute(uint8_t command);
    void Identify();
    void ReadSectors();
    std::optional<uint64_t> AddressedLba() const;
    bool LoadSector(uint64_t lba);
    void Offer(std::optional<uint8_t> injectedError);
    std::optional<uint8_t> DataError(uint64_t lba, std::optional<uint8_t> otherwise) const;
    void EndTransfer();
    void Fail(uint8_t error);
    void NextBlock();

    DiskStack storage_;
    std::string serial_;
    TickSource ticks_;
    AtaGeometry geometry_;  // current geometry, the default one

    // The task file at power-on: diagnostic passed, the signature of an ATA device.
    TaskFileRegisters regs_{0x01, 0x01, 0x01, 0x00, 0x00, 0x00, ATA_DRDY | ATA_DSC};

    uint32_t busyStart_ = 0;
    uint32_t busyTicks_ = 0;
    bool stuck_ = false;

    std::array<uint8_t, SECTOR_BYTES> block_{};
    uint16_t wordIndex_ = 0;    // next word of block_ on the data port
    uint32_t blocksLeft_ = 0;   // blocks of the command still to transfer, this one included
    uint64_t blockLba_ = 0;
};

}  // namespace host
