/*
 * Reads a GUID partition table from either of its two places on a disk and lays one out again as
 * whole sectors. ReadGpt and HoldsGptHeader both go through ReadAt, which accepts a header only
 * together with its entry array, so a table it returns has passed both checksums. GptSectors goes
 * the other way: it serialises the entries once and puts the same array checksum into both
 * headers. Nothing here writes to the disk; the caller gets pairs of LBA and sector.
 */
#include "host/filesystem/find/gpt_table.h"

#include <algorithm>
#include <cstring>

#include "host/filesystem/find/mbr_table.h"
#include "host/storage/zlib_crc.h"

namespace host {

namespace {

constexpr char SIGNATURE[] = "EFI PART";
constexpr uint32_t REVISION = 0x00010000;
constexpr uint32_t HEADER_BYTES = 92;
constexpr uint32_t ENTRY_BYTES = 128;
// 128 * 128 = 16384 bytes, which is 32 sectors of 512; ReadAt reads GPT_ARRAY_SECTORS into a
// buffer of this size, so the two must stay in step.
constexpr size_t ARRAY_BYTES = GPT_ENTRIES * ENTRY_BYTES;

uint32_t Crc32(const uint8_t* data, size_t size) { return ZlibCrc32(data, size); }

bool HasSignature(const SectorBytes& s) { return std::memcmp(s.data(), SIGNATURE, 8) == 0; }

std::vector<uint8_t> ArrayBytes(const GptTable& table) {
    std::vector<uint8_t> bytes(ARRAY_BYTES);
    for (size_t i = 0; i < GPT_ENTRIES; ++i) {
        uint8_t* e = &bytes[i * ENTRY_BYTES];
        const GptEntry& entry = table.entries[i];
        // A free slot stays all zero whatever else its entry holds, so the checksum must be taken
        // from these bytes and not carried over from the table that was read.
        if (!entry.Used()) continue;
        std::copy(entry.type.begin(), entry.type.end(), e);
        std::copy(entry.unique.begin(), entry.unique.end(), e + 16);
        Put64(e + 32, entry.first);
        Put64(e + 40, entry.last);
        std::copy(entry.rest.begin(), entry.rest.end(), e + 48);
    }
    return bytes;
}

void ReadEntries(const uint8_t* bytes, GptTable& table) {
    for (size_t i = 0; i < GPT_ENTRIES; ++i) {
        const uint8_t* e = bytes + i * ENTRY_BYTES;
        GptEntry& entry = table.entries[i];
        std::copy(e, e + 16, entry.type.begin());
        std::copy(e + 16, e + 32, entry.unique.begin());
        entry.first = Get64(e + 32);
        entry.last = Get64(e + 40);
        std::copy(e + 48, e + ENTRY_BYTES, entry.rest.begin());
    }
}

// The header at `lba` with the entry array it names, when both pass their checksums and
// the array has the usual 128 entries of 128 bytes.
std::optional<GptTable> ReadAt(DiskLayer& disk, uint64_t lba) {
    SectorBytes h{};
    if (!disk.Read(lba, 1, h.data()) || !HasSignature(h) || Get32(&h[12]) != HEADER_BYTES) return std::nullopt;
    // The header's checksum is computed with its own field, bytes 16 to 19, at zero; `h` keeps the
    // stored value for the comparison.
    SectorBytes zeroed = h;
    std::fill(&zeroed[16], &zeroed[20], uint8_t{0});
    // A header also names the sector it lies in, so a copy found anywhere else is refused even
    // with a good checksum.
    if (Crc32(zeroed.data(), HEADER_BYTES) != Get32(&h[16]) || Get64(&h[24]) != lba) return std::nullopt;
    if (Get32(&h[80]) != GPT_ENTRIES || Get32(&h[84]) != ENTRY_BYTES) return std::nullopt;
    std::vector<uint8_t> array(ARRAY_BYTES);
    const uint64_t arrayLba = Get64(&h[72]);
    const uint64_t first = Get64(&h[40]), last = Get64(&h[48]);
    // Usable sectors between the two headers and their arrays, where a rebuild writes them.
    const uint64_t sectors = disk.SectorCount();
    // The subtractions cannot wrap, as both callers first require 67 sectors. On a disk of 1000
    // sectors the array may start at 968 at the latest, and the usable sectors must lie within 34
    // to 966.
    if (arrayLba > sectors - GPT_ARRAY_SECTORS || first < 2 + GPT_ARRAY_SECTORS || first > last ||
        last >= sectors - 1 - GPT_ARRAY_SECTORS)
        return std::nullopt;
    if (!disk.Read(arrayLba, GPT_ARRAY_SECTORS, array.data()) || Crc32(array.data(), ARRAY_BYTES) != Get32(&h[88]))
        return std::nullopt;
    GptTable table;
    std::copy(&h[56], &h[72], table.disk.begin());
    table.firstUsable = first;
    table.lastUsable = last;
    ReadEntries(array.data(), table);
    return table;
}

SectorBytes Header(const GptTable& table, uint64_t self, uint64_t alternate, uint64_t arrayLba, uint32_t arrayCrc) {
    SectorBytes h{};
    std::memcpy(h.data(), SIGNATURE, 8);
    Put32(&h[8], REVISION);
    Put32(&h[12], HEADER_BYTES);
    Put64(&h[24], self);
    Put64(&h[32], alternate);
    Put64(&h[40], table.firstUsable);
    Put64(&h[48], table.lastUsable);
    std::copy(table.disk.begin(), table.disk.end(), &h[56]);
    Put64(&h[72], arrayLba);
    Put32(&h[80], GPT_ENTRIES);
    Put32(&h[84], ENTRY_BYTES);
    Put32(&h[88], arrayCrc);
    // This goes in last: the checksum covers the fields above, and its own four bytes must still
    // be zero while it is computed, as ReadAt assumes.
    Put32(&h[16], Crc32(h.data(), HEADER_BYTES));
    return h;
}

}  // namespace

// `diskSectors` must be at least 68, where the first and last usable sector are both 34; with
// fewer, no usable sector is left.
GptTable FreshGpt(uint64_t diskSectors, const Guid& disk) {
    GptTable table;
    table.disk = disk;
    table.firstUsable = 2 + GPT_ARRAY_SECTORS;
    table.lastUsable = diskSectors - 2 - GPT_ARRAY_SECTORS;
    return table;
}

std::optional<GptTable> ReadGpt(DiskLayer& disk) {
    // One protective MBR, two headers and two arrays of 32 sectors make 67.
    if (disk.SectorCount() < 3 + 2 * GPT_ARRAY_SECTORS) return std::nullopt;
    if (std::optional<GptTable> primary = ReadAt(disk, 1)) return primary;
    return ReadAt(disk, disk.SectorCount() - 1);
}

bool HoldsGptHeader(DiskLayer& disk, uint64_t lba) {
    return disk.SectorCount() >= 3 + 2 * GPT_ARRAY_SECTORS && ReadAt(disk, lba).has_value();
}

// Looser than ReadGpt: a signature is enough without any checksum, so a damaged header still
// counts, while a sector that cannot be read does not.
bool ShowsGpt(const SectorBytes& sector0, DiskLayer& disk) {
    if (IsProtectiveMbr(sector0)) return true;
    SectorBytes s{};
    if (disk.SectorCount() > 1 && disk.Read(1, 1, s.data()) && HasSignature(s)) return true;
    return disk.Read(disk.SectorCount() - 1, 1, s.data()) && HasSignature(s);
}

std::vector<std::pair<uint64_t, SectorBytes>> GptSectors(const GptTable& table, uint64_t diskSectors) {
    const std::vector<uint8_t> array = ArrayBytes(table);
    const uint32_t arrayCrc = Crc32(array.data(), array.size());
    const uint64_t last = diskSectors - 1;
    // The backup array ends right before the backup header: on 1000 sectors it takes 967 to 998
    // and the header 999, just past the last usable sector FreshGpt sets.
    const uint64_t backupArray = last - GPT_ARRAY_SECTORS;
    std::vector<std::pair<uint64_t, SectorBytes>> sectors;
    sectors.emplace_back(0, ProtectiveMbr(diskSectors));
    sectors.emplace_back(1, Header(table, 1, last, 2, arrayCrc));
    for (const uint64_t arrayLba : {uint64_t{2}, backupArray})
        for (uint64_t i = 0; i < GPT_ARRAY_SECTORS; ++i) {
            SectorBytes s{};
            std::copy_n(&array[i * 512], 512, s.begin());
            sectors.emplace_back(arrayLba + i, s);
        }
    // The backup header swaps its own and the alternate LBA and names its own array, so its
    // checksum has to be computed anew.
    sectors.emplace_back(last, Header(table, last, 1, backupArray, arrayCrc));
    return sectors;
}

}  // namespace host
