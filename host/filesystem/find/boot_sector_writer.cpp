#include "host/filesystem/find/boot_sector_writer.h"

#include <algorithm>
#include <cstring>

#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

constexpr uint8_t EXTENDED_SIGNATURE = 0x29;
constexpr uint8_t HARD_DISK_DRIVE = 0x80;
constexpr uint32_t FSINFO_LEAD = 0x41615252;    // "RRaA"
constexpr uint32_t FSINFO_STRUCT = 0x61417272;  // "rrAa"
constexpr uint32_t FSINFO_TRAIL = 0xAA550000;
constexpr uint32_t UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t MAX_16BIT_TOTAL = 0xFFFF;

// Where the extended fields (drive number, signature, serial, label, type) begin.
size_t ExtendedAt(bool fat32) { return fat32 ? 0x40 : 0x24; }

bool IsFat32Sector(const SectorBytes& s) { return Get16(&s[0x16]) == 0 && Get32(&s[0x24]) != 0; }

bool HasJump(const SectorBytes& s) { return (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9; }

bool UsableBase(const SectorBytes* base, bool fat32) {
    return base != nullptr && HasJump(*base) && HasBootSignature(*base) && IsFat32Sector(*base) == fat32;
}

// A fresh sector: a short jump over the fields to code that hands the boot to the next
// device (int 18h), then halts.
SectorBytes FreshBootSector(bool fat32) {
    SectorBytes s{};
    const uint8_t codeAt = fat32 ? 0x5A : 0x3E;
    s[0] = 0xEB;
    s[1] = static_cast<uint8_t>(codeAt - 2);
    s[2] = 0x90;
    std::memcpy(&s[3], "MSWIN4.1", 8);
    const uint8_t code[] = {0xCD, 0x18, 0xEB, 0xFE};
    std::memcpy(&s[codeAt], code, sizeof code);
    PutBootSignature(s);
    return s;
}

// The type field: the type's name, padded with blanks to its 8 bytes.
void PutTypeName(uint8_t* at, FatType type) {
    std::memset(at, ' ', 8);
    std::memcpy(at, FatTypeName(type), std::strlen(FatTypeName(type)));
}

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UNKNOWN)); }

void PutCommonFields(SectorBytes& s, const FatGeometry& g, const BootSectorContext& c) {
    const bool fat32 = g.type == FatType::Fat32;
    const bool small = !fat32 && g.sectors <= MAX_16BIT_TOTAL;
    Put16(&s[0x0B], 512);
    s[0x0D] = static_cast<uint8_t>(g.sectorsPerCluster);
    Put16(&s[0x0E], g.reservedSectors);
    s[0x10] = static_cast<uint8_t>(g.fatCount);
    Put16(&s[0x11], fat32 ? 0 : g.rootEntries);
    Put16(&s[0x13], small ? static_cast<uint32_t>(g.sectors) : 0);
    s[0x15] = g.media;
    Put16(&s[0x16], fat32 ? 0 : g.fatSectors);
    Put16(&s[0x18], c.sectorsPerTrack);
    Put16(&s[0x1A], c.heads);
    Put32(&s[0x1C], Clamp32(g.start));
    Put32(&s[0x20], small ? 0 : Clamp32(g.sectors));
}

void PutFat32Fields(SectorBytes& s, const FatGeometry& g) {
    Put32(&s[0x24], g.fatSectors);
    Put16(&s[0x28], 0);  // every copy mirrored
    Put16(&s[0x2A], 0);  // version 0.0
    Put32(&s[0x2C], g.rootCluster);
    Put16(&s[0x30], g.fsInfoSector);
    Put16(&s[0x32], g.backupBootSector);
    std::fill(&s[0x34], &s[0x40], uint8_t{0});
}

void PutExtendedFields(SectorBytes& s, const FatGeometry& g, const BootSectorContext& c, bool keepNames) {
    const size_t at = ExtendedAt(g.type == FatType::Fat32);
    s[at] = HARD_DISK_DRIVE;
    s[at + 1] = 0;
    if (!keepNames || s[at + 2] != EXTENDED_SIGNATURE) {
        Put32(&s[at + 3], c.volumeSerial);
        std::copy(c.label.begin(), c.label.end(), &s[at + 7]);
    }
    s[at + 2] = EXTENDED_SIGNATURE;
    PutTypeName(&s[at + 18], g.type);
}

}  // namespace

SectorBytes BuildBootSector(const FatGeometry& g, const BootSectorContext& context, const SectorBytes* base) {
    const bool fat32 = g.type == FatType::Fat32;
    const bool keep = UsableBase(base, fat32);
    SectorBytes s = keep ? *base : FreshBootSector(fat32);
    PutCommonFields(s, g, context);
    if (fat32) PutFat32Fields(s, g);
    PutExtendedFields(s, g, context, keep);
    return s;
}

bool DescribesGeometry(const SectorBytes& s, const FatGeometry& g) {
    const bool fat32 = g.type == FatType::Fat32;
    if (!HasJump(s) || !HasBootSignature(s) || IsFat32Sector(s) != fat32) return false;
    const uint64_t total = Get16(&s[0x13]) != 0 ? Get16(&s[0x13]) : Get32(&s[0x20]);
    const uint32_t fatSectors = fat32 ? Get32(&s[0x24]) : Get16(&s[0x16]);
    const bool common = Get16(&s[0x0B]) == 512 && s[0x0D] == g.sectorsPerCluster &&
                        Get16(&s[0x0E]) == g.reservedSectors && s[0x10] == g.fatCount &&
                        Get16(&s[0x11]) == (fat32 ? 0 : g.rootEntries) && s[0x15] == g.media &&
                        total == g.sectors && fatSectors == g.fatSectors;
    if (!common || !fat32) return common;
    return Get32(&s[0x2C]) == g.rootCluster && Get16(&s[0x30]) == g.fsInfoSector &&
           Get16(&s[0x32]) == g.backupBootSector;
}

bool IsFsInfo(const uint8_t* s) {
    return Get32(s) == FSINFO_LEAD && Get32(s + 0x1E4) == FSINFO_STRUCT && Get32(s + 0x1FC) == FSINFO_TRAIL;
}

SectorBytes BuildFsInfo(const SectorBytes* base) {
    SectorBytes s{};
    if (base != nullptr && IsFsInfo(*base)) s = *base;
    Put32(&s[0], FSINFO_LEAD);
    Put32(&s[0x1E4], FSINFO_STRUCT);
    Put32(&s[0x1E8], UNKNOWN);
    Put32(&s[0x1EC], UNKNOWN);
    Put32(&s[0x1FC], FSINFO_TRAIL);
    return s;
}

bool BootSectorNames(const SectorBytes& s, uint32_t& serial, std::array<uint8_t, 11>& label) {
    if (!HasJump(s) || !HasBootSignature(s)) return false;
    const size_t at = ExtendedAt(IsFat32Sector(s));
    if (s[at + 2] != EXTENDED_SIGNATURE) return false;
    serial = Get32(&s[at + 3]);
    std::copy(&s[at + 7], &s[at + 18], label.begin());
    return true;
}

}  // namespace host
