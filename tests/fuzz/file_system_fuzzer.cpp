// What file system a FAT belongs to, and the recovery of its files, on damaged metadata.
// The disk is a small FAT12 file system made here (a file, a file of three clusters, a
// subfolder with a file, a long name, a deleted file); the input keeps or wipes its boot
// sector, moves the FAT row, and patches bytes of its first sectors (boot sector, FATs,
// root folder, first clusters). Oracles: no crash; the disk is never written; every line
// for standard error is one line of printable bytes; the recovered files lie inside the
// --recover folder, with no link among them, and nothing is written beside it; undamaged,
// every file comes out whole.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/cli/notices/finding_line.h"
#include "host/cli/recover/output_words.h"
#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/inference.h"
#include "host/filesystem/recover/recovery.h"
#include "host/storage/container_format.h"
#include "memory_disk.h"
#include "scenario.h"
#include "scratch_path.h"

namespace fuzzing {

namespace {

constexpr uint64_t DISK_SECTORS = 2048;
constexpr uint32_t PATCHED_SECTORS = 64;  // the metadata and the first clusters
constexpr size_t MAX_PATCHES = 16;
constexpr size_t MAX_PATCH_BYTES = 8;

host::FatGeometry Geometry() {
    host::FatGeometry g;
    g.type = host::FatType::Fat12;
    g.start = 0;
    g.sectors = DISK_SECTORS;
    g.reservedSectors = 1;
    g.fatSectors = 3;
    g.sectorsPerCluster = 2;
    g.rootEntries = 64;
    g.media = 0xF8;
    return g;
}

void PutEntry(uint8_t* e, const char* name11, uint8_t attributes, uint16_t cluster, uint32_t size) {
    std::memcpy(e, name11, 11);
    e[11] = attributes;
    e[22] = 0x00, e[23] = 0x60, e[24] = 0x21, e[25] = 0x4A;  // a time and date
    e[26] = static_cast<uint8_t>(cluster), e[27] = static_cast<uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
}

// One VFAT piece holding up to 13 characters of `name`, for the short name `name11`.
void PutLongName(uint8_t* e, const char* name, const char* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(name11[i]));
    std::memset(e, 0xFF, 32);
    e[0] = 0x41, e[11] = 0x0F, e[12] = 0, e[13] = sum, e[26] = e[27] = 0;
    const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const size_t length = std::strlen(name);
    for (size_t i = 0; i <= length && i < 13; ++i) e[at[i]] = i < length ? static_cast<uint8_t>(name[i]) : 0, e[at[i] + 1] = 0;
}

std::vector<Sector> BaseImage() {
    const host::FatGeometry g = Geometry();
    std::vector<Sector> disk(PATCHED_SECTORS, Sector{});
    const host::SectorBytes boot = host::BuildBootSector(g);
    std::copy(boot.begin(), boot.end(), disk[0].begin());
    std::vector<uint8_t> fat(g.fatSectors * host::SECTOR_BYTES, 0);
    const uint32_t entries[][2] = {{0, 0xFF8}, {1, 0xFFF}, {2, 0xFFF}, {3, 4}, {4, 5}, {5, 0xFFF}, {6, 0xFFF}, {7, 0xFFF}, {9, 0xFFF}};
    for (const auto& [index, value] : entries) host::WriteFatEntry(fat.data(), fat.size(), g.type, index, value);
    for (uint32_t copy = 0; copy < 2; ++copy)
        for (uint32_t s = 0; s < g.fatSectors; ++s)
            std::memcpy(disk[g.FatLba(copy) + s].data(), fat.data() + s * host::SECTOR_BYTES, host::SECTOR_BYTES);
    uint8_t* root = disk[g.RootLba()].data();
    PutEntry(root, "A       TXT", 0x20, 2, 700);
    PutEntry(root + 32, "B       BIN", 0x20, 3, 2500);
    PutEntry(root + 64, "SUB        ", 0x10, 6, 0);
    PutEntry(root + 96, "\xE5       TXT", 0x20, 8, 600);  // deleted, its cluster free
    PutLongName(root + 128, "Long name.txt", "LONGNA~1TXT");
    PutEntry(root + 160, "LONGNA~1TXT", 0x20, 9, 10);
    uint8_t* sub = disk[g.ClusterLba(6)].data();
    PutEntry(sub, ".          ", 0x10, 6, 0);
    PutEntry(sub + 32, "..         ", 0x10, 0, 0);
    PutEntry(sub + 64, "C       TXT", 0x20, 7, 100);
    for (uint32_t c = 2; c <= 9; ++c)
        if (c != 6) std::memset(disk[g.ClusterLba(c)].data(), static_cast<int>('a' + c), host::SECTOR_BYTES);
    return disk;
}

struct Patch {
    uint16_t sector = 0;
    uint16_t offset = 0;
    std::string bytes;
};

struct FileSystemInput {
    uint8_t flags = 0;  // bit 0: wipe the boot sector; bit 1: --deleted
    int8_t fatShift = 0;   // the row's copy 1 moved by this many sectors
    int8_t sizeShift = 0;  // and its size
    std::vector<Patch> patches;
};

FileSystemInput Decode(const uint8_t* data, size_t size) {
    ByteReader io(data, size);
    FileSystemInput in;
    io(in.flags), io(in.fatShift), io(in.sizeShift);
    io.List(in.patches, MAX_PATCHES, [&](Patch& p) {
        io(p.sector), io(p.offset);
        io.Text(p.bytes, MAX_PATCH_BYTES);
    });
    return in;
}

void RequireOneLine(const std::string& line) {
    for (unsigned char c : line) Require(c >= 0x20 && c != 0x7F, "one line", line);
}

// Everything under `parent` is `out` and what lies in it, none of it a link.
void RequireInside(const std::filesystem::path& parent, const std::filesystem::path& out) {
    for (const auto& entry : std::filesystem::directory_iterator(parent))
        Require(entry.path() == out, "nothing beside the folder", entry.path().string());
    if (!std::filesystem::exists(out)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        Require(!entry.is_symlink(), "no link", entry.path().string());
}

}  // namespace

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    static const std::vector<Sector> base = BaseImage();
    const FileSystemInput in = Decode(data, size);
    MemoryDisk disk(DISK_SECTORS);
    std::vector<Sector> sectors = base;
    if (in.flags & 1) sectors[0] = Sector{};
    for (const Patch& p : in.patches) {
        Sector& s = sectors[p.sector % PATCHED_SECTORS];
        for (size_t i = 0; i < p.bytes.size(); ++i) s[(p.offset + i) % host::SECTOR_BYTES] = static_cast<uint8_t>(p.bytes[i]);
    }
    disk.Write(0, sectors);
    host::DiskStack storage;
    // A patch that gives sector 0 a container's signature makes the disk a container that
    // does not open: refused, as it should be, and nothing for this target to read.
    const bool container = host::DetectContainer(sectors[0].data(), host::SECTOR_BYTES, nullptr, 0) !=
                           host::ContainerFormat::None;
    if (!disk.Open(storage)) {
        Require(container, "set-up", "the disk did not open");
        return 0;
    }
    const host::FatGeometry g = Geometry();
    const int32_t fat1 = static_cast<int32_t>(g.FatLba(0)) + in.fatShift % 4;
    const int32_t fatSize = static_cast<int32_t>(g.fatSectors) + in.sizeShift % 3;
    const std::vector<host::FileSystemFinding> findings =
        host::FindFileSystems(storage,
                              {{fat1, fat1 + fatSize, fatSize, 0, 0, 0, true, true, platform::LeftOutReason::None}});
    const std::filesystem::path parent = ScratchPath("recover");
    std::filesystem::create_directory(parent);
    const std::filesystem::path out = parent / "out";
    host::OutputError error;
    {
        std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(out.string(), error);
        Require(top.has_value(), "set-up", host::OutputErrorText(error));
        for (const host::FileSystemFinding& f : findings) {
            RequireOneLine(host::FindingLine(f));
            // Undamaged, with or without its boot sector, every file comes out whole.
            const bool undamaged = in.patches.empty() && in.fatShift % 4 == 0 && in.sizeShift % 3 == 0;
            Require(f.geometry.has_value() || !undamaged, "the undamaged disk pinned down", host::FindingLine(f));
            if (!f.geometry) continue;
            const host::Recovery r = host::RecoverFiles(storage, f, *top, {(in.flags & 2) != 0, nullptr, "CP850"});
            if (undamaged)
                Require(r.files.size() == ((in.flags & 2) ? 5u : 4u) && std::none_of(r.files.begin(), r.files.end(), host::IsMarked) && r.bytes == 3310 + ((in.flags & 2) ? 600 : 0),
                        "the undamaged disk recovered", std::to_string(r.files.size()) + " files, " + std::to_string(r.bytes) + " bytes");
        }
    }
    RequireInside(parent, out);
    std::filesystem::remove_all(parent);
    Require(disk.ChangedSectors().empty(), "never a write to the disk");
    return 0;
}
