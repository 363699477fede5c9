/*
 * Builds raw disk images by running mkfs.fat and mcopy through the shell and by overwriting single
 * sectors directly. MakeDisk sizes the image from the geometry, formats and fills each file system
 * in turn, and applies the damage last, because the damage finds its FAT through the boot sector
 * that formatting wrote. Making, copying or patching an image throws std::runtime_error on
 * failure, while SameDisks answers through its result.
 */
#include "dos_disks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace dos_disks {

namespace {

constexpr uint32_t SECTOR = 512;

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Moves exactly one sector. A failed open becomes -1, so it ends in the same exception as a short
// transfer, and the descriptor is closed before the throw.
void Transfer(const std::string& path, uint64_t lba, uint8_t* sector, bool write) {
    const int fd = open(path.c_str(), write ? O_WRONLY : O_RDONLY);
    const off_t at = static_cast<off_t>(lba * SECTOR);
    const ssize_t moved = fd < 0 ? -1 : (write ? pwrite(fd, sector, SECTOR, at) : pread(fd, sector, SECTOR, at));
    if (fd >= 0) close(fd);
    if (moved != SECTOR) throw std::runtime_error("cannot reach sector " + std::to_string(lba) + " of " + path);
}

// The first sector of the file system whose first FAT opens at `fs.fatAt`, and its
// reserved sectors: the boot sector at the cylinder's or the second track's start.
uint64_t StartOf(const FileSystem& fs, const host::BiosGeometry& g) {
    // Widened to 64 bits before multiplying. With 16 heads and 63 sectors, cylinder 2 starts at
    // 2016, and AT_S_PLUS_1 moves the start to 2079, so the FAT opens at 2080 after one reserved
    // sector.
    const uint64_t cylinderStart = static_cast<uint64_t>(fs.cylinder) * g.heads * g.sectors;
    return cylinderStart + (fs.fatAt == AT_S_PLUS_1 || fs.fatAt == AT_S_PLUS_32 ? g.sectors : 0);
}

int ReservedOf(const FileSystem& fs) { return fs.fatAt == AT_1 || fs.fatAt == AT_S_PLUS_1 ? 1 : 32; }

void MakeFileSystem(const std::string& path, const FileSystem& fs, const host::BiosGeometry& g) {
    const std::string start = std::to_string(StartOf(fs, g));
    // mkfs.fat counts the size in 1024-byte blocks, hence half the sectors; -a stops its alignment
    // from changing the reserved count. It takes the start in sectors, whereas mcopy's @@ below
    // wants bytes: 2079 becomes 1064448.
    Shell("mkfs.fat -F " + std::to_string(fs.fatBits) + " -a -R " + std::to_string(ReservedOf(fs)) + " -s " +
          std::to_string(fs.clusterSectors) + " -M 0xF8 --invariant -h " + start + " --offset=" + start + " '" +
          path + "' " + std::to_string(fs.sectors / 2) + " >/dev/null 2>&1");
    // Files of different lengths give the FATs chains.
    Shell("d=$(mktemp -d) && for n in 1 2 3 4 5; do head -c $((n * 29000)) /dev/zero > $d/F$n.BIN; done && "
          "MTOOLS_SKIP_CHECK=1 mcopy -i '" + path + "@@" + std::to_string(StartOf(fs, g) * SECTOR) +
          "' $d/*.BIN :: && rm -rf $d");
}

void ApplyDamage(const std::string& path, const Layout& layout, const Damage& d) {
    const FileSystem& fs = layout.systems.at(d.system);
    const uint64_t start = StartOf(fs, layout.chs);
    uint8_t boot[SECTOR];
    Transfer(path, start, boot, false);
    // The FAT's size is mkfs.fat's own result, so it is read back from the image instead of being
    // computed here.
    const testing_support::BootSectorFat fat = testing_support::FirstFatOf(boot, start);
    uint8_t sector[SECTOR];
    for (uint8_t& b : sector) b = d.fill;
    Transfer(path, fat.start + (d.secondCopy ? fat.size : 0) + d.sector, sector, true);
}

}  // namespace

std::string ChsText(const host::BiosGeometry& g) {
    return std::to_string(g.cylinders) + "/" + std::to_string(g.heads) + "/" + std::to_string(g.sectors);
}

std::string MissingTools() {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v sfdisk >/dev/null") == 0)
        return "";
    return "mkfs.fat, mcopy or sfdisk missing, so the disk images cannot be made (tools/setup.sh installs them)";
}

void MakeDisk(const std::string& path, const Layout& layout) {
    const host::BiosGeometry& g = layout.chs;
    const uint64_t sectors = static_cast<uint64_t>(g.cylinders) * g.heads * g.sectors;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    // The file was just emptied, so extending it gives zeros throughout, without old contents
    // between the file systems.
    const bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(sectors * SECTOR)) == 0;
    if (fd >= 0) close(fd);
    if (!sized) throw std::runtime_error("cannot make " + path);
    for (const FileSystem& fs : layout.systems) MakeFileSystem(path, fs, g);
    for (const Damage& d : layout.damage) ApplyDamage(path, layout, d);
}

void MakeSampleDisk(const std::string& path) {
    Shell(QUORVAN_SOURCE_DIR "/tools/make-sample-disk.sh '" + path + "' >/dev/null");
}

void CopyDisk(const std::string& from, const std::string& to) { Shell("cp --sparse=always '" + from + "' '" + to + "'"); }

// cmp also fails when a file cannot be read, so false means different or unreadable.
bool SameDisks(const std::string& a, const std::string& b) {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

}  // namespace dos_disks
