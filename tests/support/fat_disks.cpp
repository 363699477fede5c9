/*
 * Makes FAT file systems inside image files with mkfs.fat and mtools, fills them with a varied
 * file tree, and reads or damages them for tests. MakeFileSystem grows the image, formats it and
 * then runs the tree script, each step only if the one before succeeded. The other functions work
 * on the finished image, either through mtools or by direct reads and writes. Positions are in
 * sectors of 512 bytes, except in ReadBytes and WriteBytes, which take byte offsets.
 */
#include "fat_disks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fat_disks {

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The tree: odd sizes and an empty file in the root, long names, three nested folders, a
// folder of 300 entries (several clusters), a file fragmented around a deleted one, and a
// file deleted last (its clusters stay free).
std::string TreeScript(const std::string& image, uint64_t start) {
    // mtools takes the offset after @@ in bytes: a start of 2048 becomes 1048576.
    const std::string at = "-i '" + image + "@@" + std::to_string(start * 512) + "'";
    const std::string env = "export MTOOLS_SKIP_CHECK=1 TZ=UTC; ";
    // The script changes into a temporary folder before mcopy opens the image, so the image path
    // must be absolute. The && chain makes any failing command fail the whole run. File contents
    // are random and differ from run to run.
    return env + "d=$(mktemp -d) && cd $d && "
           "for n in 0 1 511 512 513 4097 70001; do head -c $n /dev/urandom > SIZE$n.BIN; done && "
           "head -c 3000 /dev/urandom > 'A long file name.txt' && "
           "head -c 10 /dev/urandom > 'MixedCase.Txt' && "
           "mkdir -p 'Nested one/two/three' big && head -c 9000 /dev/urandom > 'Nested one/two/three/deep file.dat' && "
           "for i in $(seq 1 300); do echo \"entry $i\" > big/file$i.txt; done && "
           "touch -d '2001-02-03 04:05:06' SIZE513.BIN && "
           "mcopy -s -m " + at + " SIZE*.BIN 'A long file name.txt' MixedCase.Txt 'Nested one' big :: && "
           "head -c 5000 /dev/urandom > GAP1.BIN && head -c 5000 /dev/urandom > GAP2.BIN && "
           "mcopy " + at + " GAP1.BIN GAP2.BIN :: && mdel " + at + " ::GAP1.BIN && "
           "head -c 40000 /dev/urandom > FRAGMENT.BIN && mcopy " + at + " FRAGMENT.BIN :: && "
           "seq 1 700 > GONE.TXT && mcopy " + at + " GONE.TXT :: && mdel " + at + " ::GONE.TXT && "
           "cd / && rm -rf $d";
}

uint32_t Field(const std::vector<uint8_t>& s, size_t at, size_t bytes) {
    uint32_t v = 0;
    // Goes from the highest byte down because the fields are little-endian: 00 02 gives 512. At
    // most 4 bytes fit the result.
    for (size_t i = bytes; i-- > 0;) v = v << 8 | s[at + i];
    return v;
}

}  // namespace

// The sector count is not part of the name, so layouts that differ only in it share one.
std::string LayoutName(const Layout& l) {
    return "Fat" + std::to_string(l.fatBits) + "At" + std::to_string(l.start) + "Cluster" +
           std::to_string(l.clusterSectors) + "Reserved" + std::to_string(l.reserved) + "Root" +
           std::to_string(l.rootEntries);
}

bool HaveTools() { return Run("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null"); }

bool MakeFileSystem(const std::string& image, const Layout& l) {
    std::string mkfs = "mkfs.fat -F " + std::to_string(l.fatBits) + " -s " + std::to_string(l.clusterSectors) +
                       " -M 0xF8 -n QVTEST --invariant --offset=" + std::to_string(l.start);
    // 0 leaves the choice to mkfs.fat. With a given count, -a turns off its alignment, which could
    // otherwise change the number of reserved sectors.
    if (l.reserved != 0) mkfs += " -a -R " + std::to_string(l.reserved);
    if (l.rootEntries != 0) mkfs += " -r " + std::to_string(l.rootEntries);
    const uint64_t end = (l.start + l.sectors) * 512;
    // The image is created or grown but never cut, so file systems at different starts can share
    // it.
    return Run("f='" + image + "'; [ -e \"$f\" ] || : > \"$f\"; [ $(stat -c %s \"$f\") -ge " + std::to_string(end) +
               " ] || truncate -s " + std::to_string(end) + " \"$f\"") &&
           Run(mkfs + " '" + image + "' " + std::to_string(l.sectors / 2) + " >/dev/null 2>&1") &&
           Run(TreeScript(image, l.start));
}

StatedFat ReadStatedFat(const std::string& image, uint64_t start) {
    std::vector<uint8_t> s(512);
    const int fd = open(image.c_str(), O_RDONLY);
    // A failed or short read is treated as a sector of zeros, so the result then has sizes of 0
    // and a FAT at the start itself.
    if (fd < 0 || pread(fd, s.data(), 512, static_cast<off_t>(start * 512)) != 512) s.assign(512, 0);
    if (fd >= 0) close(fd);
    // A 16-bit field of 0 means the value is in its 32-bit partner: the FAT size at 36 on FAT32,
    // the total at 32.
    const uint32_t fat16 = Field(s, 22, 2);
    const uint32_t total16 = Field(s, 19, 2);
    return {start + Field(s, 14, 2), fat16 != 0 ? fat16 : Field(s, 36, 4), Field(s, 14, 2), Field(s, 17, 2), s[13],
            total16 != 0 ? total16 : Field(s, 32, 4)};
}

// The image must already exist, as it is opened without being created.
bool FillSectors(const std::string& image, uint64_t lba, uint32_t count, uint8_t byte) {
    const std::vector<uint8_t> bytes(size_t{count} * 512, byte);
    const int fd = open(image.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool written =
        pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(lba * 512)) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

bool WriteBytes(const std::string& image, uint64_t offset, const std::string& bytes) {
    const int fd = open(image.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                         static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

std::string ReadBytes(const std::string& image, uint64_t offset, size_t size) {
    std::string bytes(size, '\0');
    const int fd = open(image.c_str(), O_RDONLY);
    // A short read gives an empty string as well, never a partial one.
    if (fd < 0 || pread(fd, bytes.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) bytes.clear();
    if (fd >= 0) close(fd);
    return bytes;
}

uint32_t FirstClusterOf(const std::string& image, uint64_t start, const std::string& path) {
    // mshowfat lists a file's clusters in angle brackets; sed keeps the number after the first
    // one, so <5-9> gives 5.
    const std::string command = "MTOOLS_SKIP_CHECK=1 mshowfat -i '" + image + "@@" + std::to_string(start * 512) + "' '" +
                                path + "' | sed -n 's/^[^<]*<\\([0-9]*\\).*/\\1/p'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    unsigned cluster = 0;
    // Data clusters start at 2, so 0 can stand for no cluster found.
    if (std::fscanf(pipe, "%u", &cluster) != 1) cluster = 0;
    pclose(pipe);
    return cluster;
}

bool WipeBootSectors(const std::string& image, uint64_t start, int fatBits) {
    // FAT32 also loses its FSInfo sector and the backups at 6 and 7, from which the boot sector
    // could be restored. The other types stop at the first sector, since with one reserved sector
    // the FAT begins right behind it.
    return FillSectors(image, start, 1, 0) && (fatBits != 32 || (FillSectors(image, start + 1, 1, 0) &&
                                                                  FillSectors(image, start + 6, 2, 0)));
}

bool CopyOutWithMtools(const std::string& image, uint64_t start, const std::string& folder) {
    return Run("mkdir -p '" + folder + "'") &&
           Run("MTOOLS_SKIP_CHECK=1 TZ=UTC mcopy -s -m -n -i '" + image + "@@" + std::to_string(start * 512) +
               "' '::/*' '" + folder + "/'");
}

}  // namespace fat_disks
