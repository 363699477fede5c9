/*
 * Turns a raw FAT boot sector into a geometry, and a geometry back into a sector. Parsing checks
 * the basic fields first, because the data start and the cluster count that settles the type are
 * worked out from them. Building writes the same offsets into a zeroed sector and places the
 * extended fields and boot program according to the FAT type.
 */
#include "host/filesystem/boot_sector.h"

#include <cstring>

namespace host {

namespace {

constexpr uint32_t FAT12_CLUSTER_LIMIT = 4085;
constexpr uint32_t FAT16_CLUSTER_LIMIT = 65525;
constexpr uint16_t SIGNATURE = 0xAA55;

// Put together byte by byte, so odd offsets such as 11, 17 and 19 need no aligned access and the
// host's byte order does not matter.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return Word(p) | uint32_t{Word(p + 2)} << 16; }
void PutWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
    PutWord(p, v & 0xFFFF);
    PutWord(p + 2, v >> 16);
}

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The boot program: prints nothing, waits for a key and reboots through int 19h.
constexpr uint8_t BOOT_PROGRAM[] = {0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};

}  // namespace

// Counts up to 4084 give FAT12, 4085 to 65524 give FAT16, and 65525 or more give FAT32.
FatType TypeOfClusterCount(uint32_t clusterCount) {
    if (clusterCount < FAT12_CLUSTER_LIMIT) return FatType::Fat12;
    return clusterCount < FAT16_CLUSTER_LIMIT ? FatType::Fat16 : FatType::Fat32;
}

// `s` must point at 512 readable bytes, since the signature is read from the last two.
std::optional<FatGeometry> ParseBootSector(const uint8_t* s, uint64_t start) {
    if (Word(s + 510) != SIGNATURE || Word(s + 11) != 512) return std::nullopt;
    FatGeometry g;
    g.start = start;
    g.sectorsPerCluster = s[13];
    g.reservedSectors = Word(s + 14);
    g.fatCount = s[16];
    g.rootEntries = Word(s + 17);
    // A zero 16-bit count means that the total is in the 32-bit field at offset 32.
    g.sectors = Word(s + 19) != 0 ? Word(s + 19) : Dword(s + 32);
    g.media = s[21];
    const bool fat32Layout = Word(s + 22) == 0;
    g.fatSectors = fat32Layout ? Dword(s + 36) : Word(s + 22);
    if (!PowerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128 || g.reservedSectors == 0 || g.fatCount == 0 ||
        g.fatCount > 4 || g.fatSectors == 0 || g.sectors == 0 || g.media < 0xF0)
        return std::nullopt;
    // The sectors before the data area must leave at least one sector of the file system for data.
    if (g.DataLba() - start >= g.sectors) return std::nullopt;
    // A FAT32 layout says so by its zero 16-bit FAT size (mkfs.fat makes FAT32 with fewer
    // clusters than the count rule asks); FAT12 and FAT16 are told apart by the count.
    g.type = fat32Layout ? FatType::Fat32 : TypeOfClusterCount(g.ClusterCount());
    // The layout and the rest must agree: FAT32 has no fixed root directory, and a 16-bit layout
    // cannot have 65525 clusters or more.
    if (fat32Layout ? g.rootEntries != 0 : g.type == FatType::Fat32) return std::nullopt;
    // On FAT12 and FAT16 these offsets fall inside the volume label (43 to 53), so they are read
    // for FAT32 alone.
    if (g.type == FatType::Fat32) {
        g.rootCluster = Dword(s + 44);
        g.fsInfoSector = Word(s + 48);
        g.backupBootSector = Word(s + 50);
    }
    return g;
}

BootSectorBytes BuildBootSector(const FatGeometry& g, uint16_t sectorsPerTrack, uint16_t heads) {
    BootSectorBytes s{};
    const bool fat32 = g.type == FatType::Fat32;
    s[0] = 0xEB;
    // The jump counts from the byte after its two: 0x58 + 2 is 90, or 64 + 26, and 0x3C + 2 is 62,
    // or 36 + 26. Both land on the boot program copied in below, so the jump and `tail` must
    // change together.
    s[1] = fat32 ? 0x58 : 0x3C;
    s[2] = 0x90;
    std::memcpy(s.data() + 3, "QUORVAN ", 8);
    PutWord(s.data() + 11, 512);
    s[13] = static_cast<uint8_t>(g.sectorsPerCluster);
    PutWord(s.data() + 14, g.reservedSectors);
    s[16] = static_cast<uint8_t>(g.fatCount);
    PutWord(s.data() + 17, g.rootEntries);
    // One of the two total fields holds the count and the other is 0: 65535 sectors fit the 16-bit
    // field, 65536 need the 32-bit one. FAT32 uses the 32-bit field whatever its size.
    const bool small = g.sectors < 0x10000 && !fat32;
    PutWord(s.data() + 19, small ? static_cast<uint32_t>(g.sectors) : 0);
    s[21] = g.media;
    PutWord(s.data() + 22, fat32 ? 0 : g.fatSectors);
    PutWord(s.data() + 24, sectorsPerTrack);
    PutWord(s.data() + 26, heads);
    PutDword(s.data() + 28, static_cast<uint32_t>(g.start));
    PutDword(s.data() + 32, small ? 0 : static_cast<uint32_t>(g.sectors));
    size_t tail = 36;  // the extended fields: FAT12/16 here, FAT32 after its own
    if (fat32) {
        PutDword(s.data() + 36, g.fatSectors);
        PutDword(s.data() + 44, g.rootCluster);
        PutWord(s.data() + 48, g.fsInfoSector);
        PutWord(s.data() + 50, g.backupBootSector);
        tail = 64;
    }
    s[tail] = 0x80;                                 // drive number
    s[tail + 2] = 0x29;                             // the extended signature
    std::memcpy(s.data() + tail + 7, "NO NAME    ", 11);
    std::memcpy(s.data() + tail + 18, fat32 ? "FAT32   " : g.type == FatType::Fat12 ? "FAT12   " : "FAT16   ", 8);
    std::memcpy(s.data() + tail + 26, BOOT_PROGRAM, sizeof BOOT_PROGRAM);
    PutWord(s.data() + 510, SIGNATURE);
    return s;
}

}  // namespace host
