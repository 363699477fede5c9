/*
 * Builds boot and FSInfo sectors for a geometry, keeping what it can of a sector already there,
 * and checks or reads existing ones. A suitable base keeps its jump, formatter's name and boot
 * code while the fields are written over it; otherwise a fresh sector takes its place. The kept
 * serial and label survive only if the base marks them as present.
 */
#include "host/filesystem/find/boot_sector_writer.h"

#include <algorithm>
#include <cstring>

#include "host/filesystem/find/boot_sector_fields.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

namespace field = boot_field;

constexpr uint8_t EXTENDED_SIGNATURE = 0x29;
constexpr uint8_t HARD_DISK_DRIVE = 0x80;
constexpr uint32_t FSINFO_LEAD = 0x41615252;    // "RRaA"
constexpr uint32_t FSINFO_STRUCT = 0x61417272;  // "rrAa"
constexpr uint32_t FSINFO_TRAIL = 0xAA550000;
// Marks an FSInfo count as not known, and is also the ceiling in Clamp32.
constexpr uint32_t UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t MAX_16BIT_TOTAL = 0xFFFF;

// Stricter than the layout test alone: a sector with both FAT sizes zero does not count as FAT32.
bool IsFat32Sector(const SectorBytes& s) {
    return field::Fat32Layout(s.data()) && Get32(&s[field::FAT_SECTORS_32]) != 0;
}

// The base must have the same layout, because the extended fields begin at 24h or 40h and the code
// follows them. FAT32 fields written over a FAT16 sector would run into its code at 3Eh.
bool UsableBase(const SectorBytes* base, bool fat32) {
    return base != nullptr && field::OpensWithJump(base->data()) && HasBootSignature(*base) && IsFat32Sector(*base) == fat32;
}

// A fresh sector: a short jump over the fields to code that hands the boot to the next
// device (int 18h), then halts.
SectorBytes FreshBootSector(bool fat32) {
    SectorBytes s{};
    // The code starts right after the 26 bytes of extended fields: 40h + 1Ah is 5Ah, and 24h + 1Ah
    // is 3Eh. The jump is relative to its own end, hence the 2 taken off below.
    const uint8_t codeAt = fat32 ? 0x5A : 0x3E;
    s[0] = 0xEB;
    s[1] = static_cast<uint8_t>(codeAt - 2);
    s[2] = 0x90;
    std::memcpy(&s[field::OEM_NAME], "MSWIN4.1", field::OEM_NAME_BYTES);
    // EB FE is a jump of -2, back onto itself, so the machine stays there if int 18h returns.
    const uint8_t code[] = {0xCD, 0x18, 0xEB, 0xFE};
    std::memcpy(&s[codeAt], code, sizeof code);
    PutBootSignature(s);
    return s;
}

// The type field: the type's name, padded with blanks to its 8 bytes.
void PutTypeName(uint8_t* at, FatType type) {
    // The blanks go in first, since the copy below brings neither padding nor a terminator. The
    // name must not be longer than the field.
    std::memset(at, ' ', field::TYPE_NAME_BYTES);
    std::memcpy(at, FatTypeName(type), std::strlen(FatTypeName(type)));
}

// Larger values stop at the ceiling instead of wrapping: 100000010h becomes FFFFFFFFh, not 10h.
uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UNKNOWN)); }

void PutCommonFields(SectorBytes& s, const FatGeometry& g, const BootSectorContext& c) {
    const bool fat32 = g.type == FatType::Fat32;
    // 65535 sectors still go in the 16-bit field and 65536 move to the 32-bit one; the unused
    // field is set to 0, which readers rely on to choose.
    const bool small = !fat32 && g.sectors <= MAX_16BIT_TOTAL;
    Put16(&s[field::SECTOR_SIZE], 512);
    s[field::SECTORS_PER_CLUSTER] = static_cast<uint8_t>(g.sectorsPerCluster);
    Put16(&s[field::RESERVED_SECTORS], g.reservedSectors);
    s[field::FAT_COUNT] = static_cast<uint8_t>(g.fatCount);
    Put16(&s[field::ROOT_ENTRIES], fat32 ? 0 : g.rootEntries);
    Put16(&s[field::TOTAL_SECTORS_16], small ? static_cast<uint32_t>(g.sectors) : 0);
    s[field::MEDIA] = g.media;
    Put16(&s[field::FAT_SECTORS_16], fat32 ? 0 : g.fatSectors);
    Put16(&s[field::SECTORS_PER_TRACK], c.sectorsPerTrack);
    Put16(&s[field::HEADS], c.heads);
    Put32(&s[field::HIDDEN_SECTORS], Clamp32(g.start));
    Put32(&s[field::TOTAL_SECTORS_32], small ? 0 : Clamp32(g.sectors));
}

// For FAT32 only: on FAT12 and FAT16 these offsets hold the extended fields and the start of the
// code.
void PutFat32Fields(SectorBytes& s, const FatGeometry& g) {
    Put32(&s[field::FAT_SECTORS_32], g.fatSectors);
    Put16(&s[field::MIRROR_FLAGS], 0);
    Put16(&s[field::VERSION], 0);
    Put32(&s[field::ROOT_CLUSTER], g.rootCluster);
    Put16(&s[field::FSINFO_SECTOR], g.fsInfoSector);
    Put16(&s[field::BACKUP_BOOT_SECTOR], g.backupBootSector);
    std::fill(&s[field::FAT32_RESERVED], &s[field::ExtendedAt(true)], uint8_t{0});
}

void PutExtendedFields(SectorBytes& s, const FatGeometry& g, const BootSectorContext& c, bool keepNames) {
    uint8_t* at = &s[field::ExtendedAt(g.type == FatType::Fat32)];
    at[field::DRIVE_NUMBER] = HARD_DISK_DRIVE;
    at[field::DRIVE_NUMBER + 1] = 0;
    // Without the 29h mark, the bytes of a kept sector are no serial or label, so the context's
    // are used. This test must come before the mark is written below, or it would always find it.
    if (!keepNames || at[field::EXTENDED_MARK] != EXTENDED_SIGNATURE) {
        Put32(at + field::VOLUME_SERIAL, c.volumeSerial);
        std::copy(c.label.begin(), c.label.end(), at + field::VOLUME_LABEL);
    }
    at[field::EXTENDED_MARK] = EXTENDED_SIGNATURE;
    PutTypeName(at + field::TYPE_NAME, g.type);
}

}  // namespace

// `keep` decides both where the bytes come from and whether their names may stay, so a fresh
// sector always gets the context's serial and label.
SectorBytes BuildBootSector(const FatGeometry& g, const BootSectorContext& context, const SectorBytes* base) {
    const bool fat32 = g.type == FatType::Fat32;
    const bool keep = UsableBase(base, fat32);
    SectorBytes s = keep ? *base : FreshBootSector(fat32);
    PutCommonFields(s, g, context);
    if (fat32) PutFat32Fields(s, g);
    PutExtendedFields(s, g, context, keep);
    return s;
}

// Compares the fields that locate the file system's parts. Hidden sectors, track and head counts,
// names and code may differ without making the answer false.
bool DescribesGeometry(const SectorBytes& s, const FatGeometry& g) {
    const bool fat32 = g.type == FatType::Fat32;
    if (!field::OpensWithJump(s.data()) || !HasBootSignature(s) || IsFat32Sector(s) != fat32) return false;
    const uint8_t* p = s.data();
    const bool common = Get16(p + field::SECTOR_SIZE) == 512 && p[field::SECTORS_PER_CLUSTER] == g.sectorsPerCluster &&
                        Get16(p + field::RESERVED_SECTORS) == g.reservedSectors && p[field::FAT_COUNT] == g.fatCount &&
                        Get16(p + field::ROOT_ENTRIES) == (fat32 ? 0 : g.rootEntries) && p[field::MEDIA] == g.media &&
                        field::TotalSectors(p) == g.sectors && field::FatSectors(p) == g.fatSectors;
    if (!common || !fat32) return common;
    return Get32(p + field::ROOT_CLUSTER) == g.rootCluster && Get16(p + field::FSINFO_SECTOR) == g.fsInfoSector &&
           Get16(p + field::BACKUP_BOOT_SECTOR) == g.backupBootSector;
}

bool IsFsInfo(const uint8_t* s) {
    return Get32(s) == FSINFO_LEAD && Get32(s + 0x1E4) == FSINFO_STRUCT && Get32(s + 0x1FC) == FSINFO_TRAIL;
}

// A base that is not an FSInfo sector is ignored and the rest stays zero; a valid one keeps its
// other bytes.
SectorBytes BuildFsInfo(const SectorBytes* base) {
    SectorBytes s{};
    if (base != nullptr && IsFsInfo(*base)) s = *base;
    Put32(&s[0], FSINFO_LEAD);
    Put32(&s[0x1E4], FSINFO_STRUCT);
    // The free cluster count and the next-free hint are set to unknown even on a kept base, so
    // that a driver does not rely on old numbers.
    Put32(&s[0x1E8], UNKNOWN);
    Put32(&s[0x1EC], UNKNOWN);
    Put32(&s[0x1FC], FSINFO_TRAIL);
    return s;
}

// `serial` and `label` are left untouched when this returns false.
bool BootSectorNames(const SectorBytes& s, uint32_t& serial, std::array<uint8_t, 11>& label) {
    if (!field::OpensWithJump(s.data()) || !HasBootSignature(s)) return false;
    // The layout decides where the names lie, so it is worked out before the mark is read.
    const uint8_t* at = &s[field::ExtendedAt(IsFat32Sector(s))];
    if (at[field::EXTENDED_MARK] != EXTENDED_SIGNATURE) return false;
    serial = Get32(at + field::VOLUME_SERIAL);
    std::copy_n(at + field::VOLUME_LABEL, field::LABEL_BYTES, label.begin());
    return true;
}

}  // namespace host
