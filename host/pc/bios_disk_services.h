// The virtual PC's BIOS fixed-disk services (int 13h): functions 08h, 41h, 48h, 02h,
// 03h, 42h and 43h for up to four hard disks, 80h to 83h.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "host/pc/far_memory.h"
#include "host/pc/lent_read_ahead.h"
#include "host/storage/disk_stack.h"
#include "platform/platform.h"

namespace host {

constexpr size_t MAX_BIOS_DISKS = 4;

// The geometry a BIOS reports: function 08h shows at most 1024 of the cylinders.
struct BiosGeometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;    // 1 to 256
    uint32_t sectors = 0;  // 0 to 63
};

// The translation PC BIOSes make from a disk's size: 63 sectors, 16 heads doubled up
// to 128 and then 255 while more than 1024 cylinders remain, at most 1024 cylinders.
BiosGeometry DefaultBiosGeometry(uint64_t sectorCount);

struct DiskFaults {
    std::set<uint64_t> unreadable;      // sectors whose every read fails
    bool failMultiSectorReads = false;  // reads of more than one sector fail
    bool failWrites = false;
    std::set<uint64_t> unwritable;      // sectors whose every write fails, writing nothing
};

// A write that reached the disk and failed: its sector and the system's errno.
struct WriteFailure {
    uint64_t lba = 0;
    int error = 0;
};

struct BiosDisk {
    DiskStack storage;
    UndoPlan undo;                    // the journal a repair writes ahead
    std::optional<BiosGeometry> chs;  // given by the user; otherwise from the size
    bool edd = true;
    DiskFaults faults;
    // Odd answers of function 48h, for tests: its geometry and its total sector count.
    std::optional<BiosGeometry> eddGeometry;
    std::optional<uint64_t> eddTotalSectors;

    uint64_t writesTried = 0;  // writes made once the disk was writable, or failed by a fault
    std::vector<WriteFailure> writeFailures;

    BiosGeometry Geometry() const { return chs ? *chs : DefaultBiosGeometry(storage.SectorCount()); }
};

// BIOS status codes returned in AH.
enum BiosStatus : uint8_t {
    STATUS_OK = 0x00,
    STATUS_BAD_COMMAND = 0x01,
    STATUS_WRITE_PROTECTED = 0x03,
    STATUS_SECTOR_NOT_FOUND = 0x04,
    STATUS_BOUNDARY_ERROR = 0x09,
    STATUS_UNCORRECTABLE = 0x10,
    STATUS_WRITE_FAULT = 0xCC,
};

class BiosDiskServices {
public:
    explicit BiosDiskServices(const FarMemory& memory) : memory_(memory) {}

    std::vector<BiosDisk>& Disks() { return disks_; }
    const std::vector<BiosDisk>& Disks() const { return disks_; }

    void Handle(platform::Registers& r);
    const LentReadAhead& LentAhead() const { return lent_; }

private:
    BiosDisk* DiskFor(uint8_t dl);
    uint8_t Transfer(BiosDisk& disk, uint64_t lba, uint32_t count, uint8_t* buffer, bool write, uint32_t& moved);
    void ChsTransfer(platform::Registers& r, BiosDisk& disk, bool write);
    void Disk08(platform::Registers& r, BiosDisk& disk);
    void Disk41(platform::Registers& r, BiosDisk& disk);
    void ExtendedTransfer(platform::Registers& r, BiosDisk& disk, bool write);
    void Disk48(platform::Registers& r, BiosDisk& disk);

    const FarMemory& memory_;
    std::vector<BiosDisk> disks_;
    LentReadAhead lent_;
};

}  // namespace host
