#include "host/pc/bios_disk_services.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "host/pc/drive_codes.h"
#include "host/pc/edd_packets.h"

namespace host {

namespace {

using platform::Registers;

void Succeed(Registers& r) {
    platform::SetHigh(r.ax, STATUS_OK);
    platform::SetCarry(r, false);
}

void Fail(Registers& r, uint8_t status) {
    platform::SetHigh(r.ax, status);
    platform::SetCarry(r, true);
}

bool Touches(const std::set<uint64_t>& sectors, uint64_t lba, uint32_t count) {
    const auto first = sectors.lower_bound(lba);
    return first != sectors.end() && *first < lba + count;
}

// The 10-bit cylinder, head and sector of functions 02h and 03h as an LBA over the
// BIOS geometry; false when they lie outside it.
bool ChsToDiskLba(const Registers& r, const BiosGeometry& g, uint64_t& lba) {
    const uint32_t sector = platform::Low(r.cx) & 0x3F;
    const uint32_t cylinder = ((platform::Low(r.cx) & 0xC0u) << 2) | platform::High(r.cx);
    const uint32_t head = platform::High(r.dx);
    const uint32_t reported = g.cylinders < 1024 ? g.cylinders : 1024;
    if (sector == 0 || sector > g.sectors || head >= g.heads || cylinder >= reported) return false;
    lba = (static_cast<uint64_t>(cylinder) * g.heads + head) * g.sectors + sector - 1;
    return true;
}

}  // namespace

BiosGeometry DefaultBiosGeometry(uint64_t sectorCount) {
    BiosGeometry g{0, 16, 63};
    if (sectorCount < 16u * 63u) {  // too small for a full cylinder of the usual shape
        g.sectors = sectorCount < 63 ? static_cast<uint32_t>(sectorCount) : 63u;
        if (g.sectors == 0) g.sectors = 1;
        g.heads = static_cast<uint32_t>(sectorCount / g.sectors);
        if (g.heads == 0) g.heads = 1;
        g.cylinders = 1;
        return g;
    }
    uint64_t cylinders = sectorCount / (g.heads * g.sectors);
    while (cylinders > 1024 && g.heads < 255) {
        g.heads = g.heads == 128 ? 255 : g.heads * 2;
        cylinders = sectorCount / (g.heads * g.sectors);
    }
    g.cylinders = static_cast<uint32_t>(cylinders > 1024 ? 1024 : cylinders);
    return g;
}

// Reads or writes `count` sectors from `lba`, stopping at the first that fails.
// Returns the status and leaves the number moved in `moved`.
uint8_t BiosDiskServices::Transfer(BiosDisk& disk, uint64_t lba, uint32_t count, uint8_t* buffer, bool write,
                                   uint32_t& moved) {
    moved = 0;
    if (count == 0) return STATUS_BAD_COMMAND;
    if (lba >= disk.storage.SectorCount() || count > disk.storage.SectorCount() - lba)
        return STATUS_SECTOR_NOT_FOUND;
    if (write) {
        lent_.Forget();
        const bool faulted = disk.faults.failWrites || Touches(disk.faults.unwritable, lba, count);
        if (!faulted && !disk.storage.Writable()) return STATUS_WRITE_PROTECTED;
        ++disk.writesTried;
        const int error = faulted ? EIO : disk.storage.Write(lba, count, buffer);
        if (error != 0) {
            disk.writeFailures.push_back({lba, error});
            return STATUS_WRITE_FAULT;
        }
        moved = count;
        return STATUS_OK;
    }
    if (count > 1 && disk.faults.failMultiSectorReads) return STATUS_BOUNDARY_ERROR;
    uint32_t good = 0;
    while (good < count && disk.faults.unreadable.count(lba + good) == 0) ++good;
    if (good > 0 && !lent_.Read(disk.storage, lba, good, buffer, memory_.LentRoom(buffer)))
        return STATUS_UNCORRECTABLE;
    moved = good;
    return good == count ? STATUS_OK : STATUS_UNCORRECTABLE;
}

BiosDisk* BiosDiskServices::DiskFor(uint8_t dl) {
    const size_t index = static_cast<size_t>(dl - FIRST_BIOS_DRIVE_CODE);
    if (dl < FIRST_BIOS_DRIVE_CODE || index >= disks_.size()) return nullptr;
    return &disks_[index];
}

void BiosDiskServices::Handle(Registers& r) {
    BiosDisk* disk = DiskFor(platform::Low(r.dx));
    if (disk == nullptr) return Fail(r, STATUS_BAD_COMMAND);
    switch (platform::High(r.ax)) {
        case 0x02: return ChsTransfer(r, *disk, false);
        case 0x03: return ChsTransfer(r, *disk, true);
        case 0x08: return Disk08(r, *disk);
        case 0x41: return Disk41(r, *disk);
        case 0x42: return ExtendedTransfer(r, *disk, false);
        case 0x43: return ExtendedTransfer(r, *disk, true);
        case 0x48: return Disk48(r, *disk);
        default: return Fail(r, STATUS_BAD_COMMAND);
    }
}

// Read (02h) or write (03h) sectors: AL the count, CH/CL/DH the address, ES:BX the
// buffer; AL comes back as the number moved.
void BiosDiskServices::ChsTransfer(Registers& r, BiosDisk& disk, bool write) {
    uint64_t lba = 0;
    uint8_t* buffer = memory_.Resolve(r.es, r.bx);
    if (buffer == nullptr || !ChsToDiskLba(r, disk.Geometry(), lba)) return Fail(r, STATUS_BAD_COMMAND);
    uint32_t moved = 0;
    const uint8_t status = Transfer(disk, lba, platform::Low(r.ax), buffer, write, moved);
    platform::SetLow(r.ax, static_cast<uint8_t>(moved));
    status == STATUS_OK ? Succeed(r) : Fail(r, status);
}

// Get drive parameters: CH/CL the highest cylinder (10 bits) and sector count, DH the
// highest head, DL the number of hard disks.
void BiosDiskServices::Disk08(Registers& r, BiosDisk& disk) {
    const BiosGeometry g = disk.Geometry();
    const uint32_t reported = g.cylinders == 0 ? 1 : (g.cylinders < 1024 ? g.cylinders : 1024);
    const uint32_t highest = reported - 1;
    r.ax = 0;
    r.cx = platform::Word(static_cast<uint8_t>(highest & 0xFF),
                          static_cast<uint8_t>(((highest >> 2) & 0xC0) | (g.sectors & 0x3F)));
    r.dx = platform::Word(static_cast<uint8_t>(g.heads - 1), static_cast<uint8_t>(disks_.size()));
    Succeed(r);
}

// Installation check of the Enhanced Disk Drive services: version 3.0, packet access.
void BiosDiskServices::Disk41(Registers& r, BiosDisk& disk) {
    if (!disk.edd || r.bx != 0x55AA) return Fail(r, STATUS_BAD_COMMAND);
    r.bx = 0xAA55;
    r.cx = 0x0001;
    platform::SetHigh(r.ax, 0x30);
    platform::SetCarry(r, false);
}

namespace {

// The packet at DS:SI and the buffer it names; nullptr for a packet the services refuse.
uint8_t* ReadPacket(const FarMemory& memory, const Registers& r, DiskAddressPacket& packet) {
    const uint8_t* p = memory.Resolve(r.ds, r.si);
    if (p == nullptr) return nullptr;
    std::memcpy(&packet, p, sizeof packet);
    if (packet.size < sizeof packet || packet.count > 127) return nullptr;
    return memory.Resolve(packet.bufferSegment, packet.bufferOffset);
}

// Stores the number of sectors moved back into the packet, as the standard asks.
void ReportMoved(const FarMemory& memory, const Registers& r, uint32_t moved) {
    const auto count = static_cast<uint16_t>(moved);
    std::memcpy(memory.Resolve(r.ds, r.si) + offsetof(DiskAddressPacket, count), &count, sizeof count);
}

}  // namespace

// Extended read (42h) or write (43h, AL 0 or 1: without or with verify) through the
// disk address packet at DS:SI.
void BiosDiskServices::ExtendedTransfer(Registers& r, BiosDisk& disk, bool write) {
    DiskAddressPacket packet;
    uint8_t* buffer = disk.edd && (!write || platform::Low(r.ax) <= 1) ? ReadPacket(memory_, r, packet) : nullptr;
    if (buffer == nullptr) return Fail(r, STATUS_BAD_COMMAND);
    uint32_t moved = 0;
    const uint8_t status = Transfer(disk, packet.lba, packet.count, buffer, write, moved);
    ReportMoved(memory_, r, moved);
    status == STATUS_OK ? Succeed(r) : Fail(r, status);
}

// Get drive parameters (EDD): the whole disk, in the heads and sectors of function 08h.
void BiosDiskServices::Disk48(Registers& r, BiosDisk& disk) {
    uint8_t* p = memory_.Resolve(r.ds, r.si);
    DriveParameterTable table{};
    if (p != nullptr) std::memcpy(&table, p, sizeof table.size);  // the size comes first
    if (!disk.edd || p == nullptr || table.size < EDD_1_TABLE_SIZE) return Fail(r, STATUS_BAD_COMMAND);

    const BiosGeometry g = disk.eddGeometry ? *disk.eddGeometry : disk.Geometry();
    const uint64_t total = disk.eddTotalSectors ? *disk.eddTotalSectors : disk.storage.SectorCount();
    const uint64_t perCylinder = static_cast<uint64_t>(g.heads) * g.sectors;
    const bool given = disk.chs || disk.eddGeometry;
    uint64_t cylinders = given ? g.cylinders : (perCylinder == 0 ? 0 : total / perCylinder);
    if (cylinders > 0xFFFFFFFFu) cylinders = 0xFFFFFFFFu;
    table.size = table.size >= sizeof table ? static_cast<uint16_t>(sizeof table) : EDD_1_TABLE_SIZE;
    table.flags = EDD_GEOMETRY_VALID;
    table.cylinders = static_cast<uint32_t>(cylinders);
    table.heads = g.heads;
    table.sectorsPerTrack = g.sectors;
    table.totalSectors = total;
    table.bytesPerSector = SECTOR_BYTES;
    table.configuration = 0xFFFFFFFFu;  // none
    std::memcpy(p, &table, table.size);
    Succeed(r);
}

}  // namespace host
