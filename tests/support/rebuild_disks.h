// Disks for the rebuild's tests, made with sfdisk, mkfs.fat and mcopy in the layouts a
// rebuild must give back (DOS cylinders, 1 MiB-aligned MBR, GPT, no table), damaged on
// purpose, and checked afterwards with fsck.fat and mtools.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "host/filesystem/find/file_system.h"

namespace rebuild_disks {

enum class Table { None, Mbr, Gpt };

struct Part {
    int fatBits;
    uint64_t start;
    uint64_t sectors;
    int reserved;  // reserved sectors asked of mkfs.fat
    int clusterSectors;
};

struct Layout {
    const char* name;
    Table table;
    uint64_t diskSectors;
    std::vector<Part> parts;
    bool deepScan;  // the core's scan finds these FATs only when it tests every sector
};

// What `command` (a shell line) prints on standard output and error; `status` as pclose gives it.
std::string CommandOutput(const std::string& command, int& status);

// The name of a layout in the name of a test that fails.
inline void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// FAT12, FAT16 and FAT32 on cylinders of 16 heads and 63 sectors, as DOS's FDISK laid them.
Layout DosLayout();
// FAT16, FAT32 and FAT12 at 1 MiB boundaries, as sfdisk lays them.
Layout AlignedLayout();
// FAT12, FAT32 and FAT16 in a GPT.
Layout GptLayout();
// One FAT of `fatBits` (12, 16 or 32) from sector 0, no table.
Layout BareLayout(int fatBits = 16);
// All of the above.
std::vector<Layout> EveryLayout();

bool HaveTools();  // sfdisk, mkfs.fat, mcopy, fsck.fat

// The geometry a boot sector states, read field by field, for a file system at `start`.
host::FatGeometry GeometryOf(const testdisk::Sector& boot, uint64_t start, int fatBits);

class BuiltDisk {
public:
    // Makes the disk at `path` with the table, the file systems and a few files in each.
    BuiltDisk(const Layout& layout, const std::string& path);

    const Layout& GetLayout() const { return layout_; }
    const std::string& Path() const { return path_; }

    // What the inference would find on the disk as made: the geometry its boot sectors
    // state (read here field by field) and copy 1 as the merged FAT.
    const std::vector<host::FileSystemFinding>& Findings() const { return findings_; }
    // The options that settle the start of every file system (--geometry LBA:start=S), as
    // a user who knows the layout gives them once the table and boot sectors are gone.
    std::vector<std::string> StartSettlements() const;

    // Sector 0, and for a GPT the primary header and entries (the backup at the end stays).
    void WipeTable() const;
    // Every boot sector, and FAT32's backup boot sector and FSInfo when `fat32Backups`.
    void WipeBootSectors(bool fat32Backups) const;
    // Two sectors of every second FAT copy, overwritten with fdisk's filler (not its first,
    // by whose FAT signature the scan finds the copy).
    void DamageSecondCopies() const;

    // fsck.fat -n over file system `part` (copied out of the disk, as long as its boot
    // sector says); its output in `log`.
    bool Checks(size_t part, std::string& log) const;
    // Every file put in `part`, read back with mcopy at the partition's offset; `log` names
    // the first that differs.
    bool FilesReadBack(size_t part, std::string& log) const;
    // What sfdisk --dump says of the disk's table.
    std::string TableDump() const;

private:
    std::vector<host::FileSystemFinding> ReadFindings() const;

    Layout layout_;
    std::string path_;
    std::string filesDir_;
    std::vector<host::FileSystemFinding> findings_;
};

// The contents of `path`, byte for byte.
std::string FileBytes(const std::string& path);

}  // namespace rebuild_disks
