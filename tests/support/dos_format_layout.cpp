/*
 * Computes FAT12, FAT16 and FAT32 layouts for a given size and writes their metadata into an
 * existing image. LayoutFor takes the cluster size from a table, derives the FAT size from it, and
 * then checks that the resulting cluster count really means the wanted type. WriteLayout trusts
 * the Layout it is given and turns it into boot sector, FATs and root folder. ClusterCount is
 * shared by the FAT12 sizing and the type check, so both see the same data area.
 */
#include "dos_format_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace dos_format_layout {

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint64_t FAT12_LAST = 4084, FAT16_LAST = 65524;  // the type is the count of clusters

// Rows stand in ascending order and the first one that reaches the size wins, so a limit belongs
// to its own row.
struct SizeRow {
    uint64_t upTo;  // disks of at most this many sectors
    uint32_t sectorsPerCluster;  // 0: the type is not made at that size
};

// Windows' cluster sizes by disk size, as Microsoft's FAT white paper (fatgen103) tabulates them.
constexpr std::array<SizeRow, 8> WINDOWS_FAT16 = {{{8400, 0}, {32680, 2}, {262144, 4}, {524288, 8},
                                                    {1048576, 16}, {2097152, 32}, {4194304, 64}, {UINT64_MAX, 0}}};
constexpr std::array<SizeRow, 6> FAT32_SIZES = {{{66600, 0}, {532480, 1}, {16777216, 8}, {33554432, 16},
                                                  {67108864, 32}, {UINT64_MAX, 64}}};
// MS-DOS FORMAT: FAT12 below 16 MiB, FAT16 from 2 KiB clusters up to 128 MiB, as Windows above.
constexpr std::array<SizeRow, 7> DOS_FAT16 = {{{32680, 0}, {262144, 4}, {524288, 8}, {1048576, 16},
                                               {2097152, 32}, {4194304, 64}, {UINT64_MAX, 0}}};
// The FAT12 limits equal the first, refused row of each FAT16 table, so the types meet without a
// gap: DOS gives 32680 sectors FAT12 and 32681 sectors FAT16 with 4 sectors a cluster.
constexpr uint64_t DOS_FAT12_MOST = 32680, WINDOWS_FAT12_MOST = 8400;
constexpr uint32_t DOS_FAT12_CLUSTER = 8;

struct Floppy {
    uint64_t sectors;
    uint32_t sectorsPerCluster, rootEntries;
    uint8_t media;
    uint16_t sectorsPerTrack;
};
constexpr std::array<Floppy, 5> FLOPPIES = {{{720, 2, 112, 0xFD, 9}, {1440, 2, 112, 0xF9, 9}, {2400, 1, 224, 0xF9, 15},
                                             {2880, 1, 224, 0xF0, 18}, {5760, 2, 240, 0xF0, 36}}};

template <size_t N>
uint32_t FromTable(const std::array<SizeRow, N>& table, uint64_t sectors) {
    for (const SizeRow& row : table)
        if (sectors <= row.upTo) return row.sectorsPerCluster;
    return 0;
}

// Entries take 32 bytes and a part sector counts whole: 512 entries give 32 sectors, 112 give 7,
// and FAT32's 0 give 0.
uint32_t RootSectors(const Layout& l) { return (l.rootEntries * 32 + SECTOR - 1) / SECTOR; }

// The FAT's size by the published formula (FAT16 and FAT32): it counts the FATs' own sectors
// as if they were clusters, so it may come out a little larger than the clusters need.
uint32_t FormulaFatSectors(const Layout& l, uint64_t sectors) {
    // One FAT16 sector maps 256 clusters and costs two sectors, one per copy, hence 256 * cluster
    // + 2; FAT32 entries are twice as wide, hence the halving. For FAT16 with 262144 sectors and
    // clusters of 4, 262111 / 1026 rounds up to 256. The size must exceed the reserved and root
    // sectors, or the subtraction wraps.
    const uint64_t v1 = sectors - (l.reserved + RootSectors(l));
    uint64_t v2 = 256 * uint64_t{l.sectorsPerCluster} + 2;
    if (l.fatBits == 32) v2 /= 2;
    return static_cast<uint32_t>((v1 + v2 - 1) / v2);
}

// FAT12 (the formula does not hold for it): the smallest FAT that holds its clusters.
uint32_t Fat12Sectors(const Layout& l, uint64_t sectors) {
    // A larger FAT leaves fewer clusters to map, so the loop ends. With 2880 sectors, 8 FAT
    // sectors leave 2849 clusters needing 4277 bytes, more than 4096; 9 leave 2847 needing 4274,
    // which fit.
    for (uint32_t size = 1;; ++size) {
        Layout trial = l;
        trial.fatSectors = size;
        const uint64_t bytes = ((ClusterCount(trial, sectors) + 2) * 3 + 1) / 2;  // 12 bits an entry, rounded up
        if (bytes <= uint64_t{size} * SECTOR) return size;
    }
}

// Fat12 hard disks: DOS takes 4 KiB clusters; Windows the smallest that keeps FAT12.
uint32_t Fat12Cluster(Style style, uint64_t sectors) {
    if (style == Style::DosFormat) return sectors <= DOS_FAT12_MOST ? DOS_FAT12_CLUSTER : 0;
    if (sectors > WINDOWS_FAT12_MOST) return 0;
    // Dividing the whole size, metadata included, errs on the high side, so the real count stays
    // within FAT12: 8000 sectors get clusters of 2, 8400 get 4.
    for (uint32_t spc = 1; spc <= 64; spc *= 2)
        if (sectors / spc <= FAT12_LAST) return spc;
    return 0;
}

// A size the tables accept can still miss its type: FAT16 on 4194304 sectors gets clusters of 64
// but 65527 of them, above the limit, so LayoutFor refuses it.
bool TypeMatches(const Layout& l, uint64_t sectors) {
    const uint64_t clusters = ClusterCount(l, sectors);
    if (l.fatBits == 12) return clusters >= 1 && clusters <= FAT12_LAST;
    if (l.fatBits == 16) return clusters > FAT12_LAST && clusters <= FAT16_LAST;
    return clusters > FAT16_LAST;
}

// Little-endian, as FAT stores its numbers: 512 in two bytes becomes 00 02. Bytes of the value
// beyond the width are dropped.
void Put(std::vector<uint8_t>& s, size_t at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies neither terminator nor padding, so callers pass text already padded with spaces to the
// field's width.
void PutText(std::vector<uint8_t>& s, size_t at, const char* text) {
    for (size_t i = 0; text[i] != '\0'; ++i) s[at + i] = static_cast<uint8_t>(text[i]);
}

std::vector<uint8_t> BootSector(const Layout& l, uint64_t start, uint64_t sectors) {
    std::vector<uint8_t> s(SECTOR, 0);
    // LayoutFor sets 2 heads for the floppy formats alone, so the head count tells them from hard
    // disks.
    const bool fat32 = l.fatBits == 32, floppy = l.heads == 2;
    // The short jump lands just past the header fields: byte 90 on FAT32, 62 otherwise.
    s[0] = 0xEB, s[1] = fat32 ? 0x58 : 0x3C, s[2] = 0x90;
    PutText(s, 3, "MSDOS5.0");
    Put(s, 11, SECTOR, 2);
    s[13] = static_cast<uint8_t>(l.sectorsPerCluster);
    Put(s, 14, l.reserved, 2);
    s[16] = 2;
    Put(s, 17, l.rootEntries, 2);
    // The field not used stays 0, which tells a reader to take the other: 32680 goes to the 16-bit
    // field, 262144 to the 32-bit one.
    if (!fat32 && sectors < 65536) Put(s, 19, sectors, 2);
    else Put(s, 32, sectors, 4);
    s[21] = l.media;
    if (!fat32) Put(s, 22, l.fatSectors, 2);
    Put(s, 24, l.sectorsPerTrack, 2);
    Put(s, 26, l.heads, 2);
    Put(s, 28, start, 4);
    // FAT32 puts its own fields at 36 to 63, which moves the block common to all types from 36 to
    // 64.
    size_t ext = 36;
    if (fat32) {
        Put(s, 36, l.fatSectors, 4);
        Put(s, 44, 2, 4);  // the root folder's cluster
        Put(s, 48, 1, 2);  // FSInfo
        Put(s, 50, 6, 2);  // the backup boot sector
        ext = 64;
    }
    s[ext] = floppy ? 0x00 : 0x80;
    s[ext + 2] = 0x29;
    Put(s, ext + 3, 0x1234ABCD, 4);
    PutText(s, ext + 7, "NO NAME    ");
    PutText(s, ext + 18, fat32 ? "FAT32   " : l.fatBits == 16 ? "FAT16   " : "FAT12   ");
    s[510] = 0x55, s[511] = 0xAA;
    return s;
}

std::vector<uint8_t> FsInfo() {
    std::vector<uint8_t> s(SECTOR, 0);
    Put(s, 0, 0x41615252, 4);
    Put(s, 484, 0x61417272, 4);
    Put(s, 488, 0xFFFFFFFF, 4);  // free clusters: unknown
    Put(s, 492, 0xFFFFFFFF, 4);  // the next free: unknown
    Put(s, 508, 0xAA550000, 4);
    return s;
}

// The first entries of each FAT copy: the media byte, an end mark, and FAT32's root chain.
std::vector<uint8_t> FatHead(const Layout& l) {
    // The first byte must repeat the boot sector's media byte. FAT12 packs two entries into 3
    // bytes; FAT32's third entry ends the chain of cluster 2, the root folder.
    switch (l.fatBits) {
        case 12: return {l.media, 0xFF, 0xFF};
        case 16: return {l.media, 0xFF, 0xFF, 0xFF};
        default: return {l.media, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
    }
}

bool WriteAt(int fd, uint64_t lba, const std::vector<uint8_t>& bytes) {
    // A short write counts as a failure too.
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(lba * SECTOR)) == static_cast<ssize_t>(bytes.size());
}

bool ZeroSectors(int fd, uint64_t lba, uint64_t count) {
    const std::vector<uint8_t> zero(size_t{256} * SECTOR, 0);
    for (uint64_t done = 0; done < count;) {
        // Works in pieces of at most 256 sectors: 600 go out as 256, 256 and 88.
        const uint64_t n = std::min<uint64_t>(256, count - done);
        if (pwrite(fd, zero.data(), n * SECTOR, static_cast<off_t>((lba + done) * SECTOR)) != static_cast<ssize_t>(n * SECTOR))
            return false;
        done += n;
    }
    return true;
}

}  // namespace

uint64_t ClusterCount(const Layout& l, uint64_t sectors) {
    const uint64_t data = uint64_t{l.reserved} + 2 * uint64_t{l.fatSectors} + RootSectors(l);
    // The comparison keeps the unsigned subtraction from wrapping when the metadata fills the
    // disk. Sectors left over after the last whole cluster are not counted.
    return sectors > data && l.sectorsPerCluster != 0 ? (sectors - data) / l.sectorsPerCluster : 0;
}

std::optional<Layout> LayoutFor(Style style, int fatBits, uint64_t sectors) {
    Layout l;
    l.fatBits = fatBits;
    l.reserved = fatBits == 32 ? 32 : 1;
    l.rootEntries = fatBits == 32 ? 0 : 512;
    const auto floppy = std::find_if(FLOPPIES.begin(), FLOPPIES.end(), [&](const Floppy& f) { return f.sectors == sectors; });
    // The floppy formats apply to FAT12 only; the other types at those sizes fall through to
    // tables that refuse them.
    if (fatBits == 12 && floppy != FLOPPIES.end()) {
        l.sectorsPerCluster = floppy->sectorsPerCluster;
        l.rootEntries = floppy->rootEntries;
        l.media = floppy->media;
        l.sectorsPerTrack = floppy->sectorsPerTrack;
        l.heads = 2;
    } else if (fatBits == 12) {
        l.sectorsPerCluster = Fat12Cluster(style, sectors);
    } else if (fatBits == 16) {
        l.sectorsPerCluster = style == Style::DosFormat ? FromTable(DOS_FAT16, sectors) : FromTable(WINDOWS_FAT16, sectors);
    } else {
        l.sectorsPerCluster = FromTable(FAT32_SIZES, sectors);
    }
    if (l.sectorsPerCluster == 0) return std::nullopt;
    // Needs the cluster size and root entries set above, and must itself precede TypeMatches,
    // which counts clusters with it.
    l.fatSectors = fatBits == 12 ? Fat12Sectors(l, sectors) : FormulaFatSectors(l, sectors);
    if (!TypeMatches(l, sectors)) return std::nullopt;
    return l;
}

bool WriteLayout(const std::string& image, uint64_t start, uint64_t sectors, const Layout& l) {
    const int fd = open(image.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const uint64_t fat1 = start + l.reserved, root = fat1 + 2 * uint64_t{l.fatSectors};
    // FAT32 has no fixed root area; its root is cluster 2, the first one after the FATs.
    const uint64_t rootSectors = l.fatBits == 32 ? l.sectorsPerCluster : RootSectors(l);
    // Zeroing comes first, since it covers the sectors written below. The data area past the root
    // keeps its old content.
    bool ok = ZeroSectors(fd, start, l.reserved) && ZeroSectors(fd, fat1, root + rootSectors - fat1);
    const std::vector<uint8_t> boot = BootSector(l, start, sectors);
    ok = ok && WriteAt(fd, start, boot);
    for (uint64_t copy : {fat1, fat1 + l.fatSectors}) ok = ok && WriteAt(fd, copy, FatHead(l));
    // Sectors 1 and 6 are those the boot sector names; the backup FSInfo follows the backup boot
    // sector.
    if (l.fatBits == 32) ok = ok && WriteAt(fd, start + 1, FsInfo()) && WriteAt(fd, start + 6, boot) && WriteAt(fd, start + 7, FsInfo());
    // Closing comes first in the expression so that it happens even after a failed write.
    return close(fd) == 0 && ok;
}

}  // namespace dos_format_layout
