/*
 * Builds a disk image with the standard partitioning, formatting and copying tools, then damages
 * it and checks what a later rebuild made of it. The constructor of BuiltDisk writes table, file
 * systems and files in that order and takes the findings last, while the boot sectors are still
 * whole; the wiping methods change only the image, so the findings keep describing the disk as
 * made. File contents are computed from part and file number, so the check at the end works them
 * out again instead of storing them.
 */
#include "rebuild_disks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disk_fixture.h"

namespace rebuild_disks {

namespace {

// One cylinder is 16 * 63 = 1008 sectors, so the DOS disk of 130 cylinders has 131040.
constexpr uint64_t HEADS = 16, SECTORS = 63, CYLINDER = HEADS * SECTORS;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Returns void because ASSERT_EQ needs that. The assertion leaves only this function: the caller
// carries on with the failure recorded.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Little-endian, so the loop starts at the last byte: 00 02 reads as 0x0200, 512.
uint32_t Le(const testdisk::Sector& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | s[at + static_cast<size_t>(i)];
    return v;
}

// The text ends up between single quotes in a printf command, so it must hold neither a quote nor
// a percent sign.
std::string SfdiskScript(const Layout& layout) {
    std::string script = layout.table == Table::Gpt ? "label: gpt\n" : "label: dos\n";
    for (const Part& p : layout.parts) {
        const char* type = layout.table == Table::Gpt ? "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"
                           : p.fatBits == 12 ? "1" : p.fatBits == 16 ? "6" : "c";
        script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) + ", type=" + type + "\n";
    }
    return script;
}

// File `n` of part `part`: a length and contents of their own.
std::string FileContent(size_t part, int n) {
    // Part 1's file 2 has 1000 + 46912 + 777 = 48689 bytes. No length is 0, so a file that could
    // not be read back never passes for a right one.
    std::string content(static_cast<size_t>(1000 + n * 23456 + part * 777), '\0');
    uint32_t x = static_cast<uint32_t>(part * 131 + static_cast<size_t>(n) * 7 + 1);
    // Takes bits 16 to 23 of each step, since the low bits of such a generator repeat after a few
    // steps.
    for (char& c : content) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    return content;
}

constexpr int FILES = 3;

std::string FileName(int n) { return "FILE" + std::to_string(n) + ".BIN"; }

}  // namespace

// `status` is a wait status, not an exit code: 0 means exit 0, and -1 that the pipe could not be
// opened.
std::string CommandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return status = -1, out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    status = pclose(pipe);
    return out;
}


// The caller says which FAT type it is; nothing here derives it. The 16-bit counts are 0 where the
// value stands in the 32-bit field: 81920 sectors do not fit in 16 bits, so they are read from
// 0x20.
host::FatGeometry GeometryOf(const testdisk::Sector& boot, uint64_t start, int fatBits) {
    host::FatGeometry g;
    g.type = fatBits == 12 ? host::FatType::Fat12 : fatBits == 16 ? host::FatType::Fat16 : host::FatType::Fat32;
    g.start = start;
    g.sectors = Le(boot, 0x13, 2) != 0 ? Le(boot, 0x13, 2) : Le(boot, 0x20, 4);
    g.reservedSectors = Le(boot, 0x0E, 2);
    g.fatCount = boot[0x10];
    g.fatSectors = Le(boot, 0x16, 2) != 0 ? Le(boot, 0x16, 2) : Le(boot, 0x24, 4);
    g.sectorsPerCluster = boot[0x0D];
    g.rootEntries = Le(boot, 0x11, 2);
    g.media = boot[0x15];
    // On FAT12 and FAT16 these offsets hold other things, so they are read for FAT32 alone.
    if (fatBits == 32) {
        g.rootCluster = Le(boot, 0x2C, 4);
        g.fsInfoSector = static_cast<uint16_t>(Le(boot, 0x30, 2));
        g.backupBootSector = static_cast<uint16_t>(Le(boot, 0x32, 2));
    }
    return g;
}

// The first part starts one track in, at sector 63, and is shorter by that track, so it ends at 8
// * 1008 = 8064, where the second begins.
Layout DosLayout() {
    return {"dos", Table::Mbr, 130 * CYLINDER,
            {{12, SECTORS, 8 * CYLINDER - SECTORS, 1, 4},
             {16, 8 * CYLINDER, 40 * CYLINDER, 1, 4},
             {32, 48 * CYLINDER, 80 * CYLINDER, 32, 1}},
            false};
}

Layout AlignedLayout() {
    return {"aligned", Table::Mbr, 135168,
            {{16, 2048, 40960, 4, 4}, {32, 43008, 81920, 32, 1}, {12, 124928, 8192, 1, 4}}, true};
}

// The last part ends at 92160 + 40960 = 133120, which leaves 2048 sectors for the backup GPT at
// the end of the disk.
Layout GptLayout() {
    return {"gpt", Table::Gpt, 135168,
            {{12, 2048, 8192, 1, 4}, {32, 10240, 81920, 32, 1}, {16, 92160, 40960, 1, 4}}, true};
}

Layout BareLayout(int fatBits) {
    switch (fatBits) {
        case 12: return {"bare12", Table::None, 8 * CYLINDER, {{12, 0, 8 * CYLINDER, 1, 4}}, true};
        case 32: return {"bare32", Table::None, 80 * CYLINDER, {{32, 0, 80 * CYLINDER, 32, 1}}, true};
        default: return {"bare", Table::None, 40 * CYLINDER, {{16, 0, 40 * CYLINDER, 1, 4}}, true};
    }
}

std::vector<Layout> EveryLayout() {
    return {DosLayout(), AlignedLayout(), GptLayout(), BareLayout(12), BareLayout(16), BareLayout(32)};
}

bool HaveTools() {
    return std::system("for t in sfdisk mkfs.fat mcopy fsck.fat; do command -v $t >/dev/null || exit 1; done") == 0;
}

BuiltDisk::BuiltDisk(const Layout& layout, const std::string& path) : layout_(layout), path_(path) {
    std::filesystem::remove(path_);
    // resize_file needs a file that exists. It then grows it with zeros, so nothing of an earlier
    // disk is left.
    std::ofstream(path_, std::ios::binary).close();
    std::filesystem::resize_file(path_, layout.diskSectors * 512);
    if (layout.table != Table::None) Shell("printf '" + SfdiskScript(layout) + "' | sfdisk -q " + Quote(path_));
    filesDir_ = path_ + ".files";
    std::filesystem::create_directories(filesDir_);
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const Part& p = layout.parts[i];
        // mkfs.fat counts in blocks of 1 KiB, so an odd length loses a sector: 8001 sectors become
        // 4000 blocks, 8000 sectors. With -a it does not align its structures, which keeps the
        // reserved count as asked.
        Shell("mkfs.fat -F " + std::to_string(p.fatBits) + " -a -R " + std::to_string(p.reserved) + " -s " +
              std::to_string(p.clusterSectors) + " -g 16/63 -h " + std::to_string(p.start) + " -M 0xF8 -n PART" +
              std::to_string(i + 1) + " --invariant --offset=" + std::to_string(p.start) + " " + Quote(path_) + " " +
              std::to_string(p.sectors / 2) + " >/dev/null 2>&1");
        std::string names;
        for (int n = 1; n <= FILES; ++n) {
            const std::string file = filesDir_ + "/" + std::to_string(i) + "-" + FileName(n);
            // The stream is a temporary, closed at the end of this statement, so mcopy finds the
            // whole file.
            std::ofstream(file, std::ios::binary) << FileContent(i, n);
            // mtools takes the byte offset after @@: a part at sector 2048 is at 1048576.
            Shell("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(path_ + "@@" + std::to_string(p.start * 512)) + " " +
                  Quote(file) + " ::" + FileName(n));
        }
    }
    findings_ = ReadFindings();
}

std::vector<std::string> BuiltDisk::StartSettlements() const {
    std::vector<std::string> options;
    for (const host::FileSystemFinding& f : findings_) {
        options.push_back("--geometry");
        options.push_back(std::to_string(f.geometry->FatLba(0)) + ":start=" + std::to_string(f.geometry->start));
    }
    return options;
}

// Copy 1 alone can serve as the merged FAT because both copies are still equal on a disk just
// made.
std::vector<host::FileSystemFinding> BuiltDisk::ReadFindings() const {
    std::vector<host::FileSystemFinding> findings;
    for (const Part& p : layout_.parts) {
        const host::FatGeometry g = GeometryOf(testdisk::ReadSectorAt(path_, p.start), p.start, p.fatBits);
        host::FileSystemFinding f;
        f.fat1Lba = g.FatLba(0);
        f.fat2Lba = g.FatLba(1);
        f.fatSize = g.fatSectors;
        f.geometry = g;
        f.source = host::GeometrySource::BootSector;
        for (uint32_t i = 0; i < g.fatSectors; ++i) {
            const testdisk::Sector s = testdisk::ReadSectorAt(path_, g.FatLba(0) + i);
            f.mergedFat.insert(f.mergedFat.end(), s.begin(), s.end());
        }
        findings.push_back(f);
    }
    return findings;
}

void BuiltDisk::WipeTable() const {
    // A GPT takes the protective MBR, the header and 32 sectors of entries (128 of 128 bytes), 34
    // in all. With no table, sector 0 is the file system's own boot sector.
    const uint64_t count = layout_.table == Table::Gpt ? 34 : 1;
    for (uint64_t lba = 0; lba < count; ++lba) testdisk::WriteSectorAt(path_, lba, testdisk::Sector{});
}

void BuiltDisk::WipeBootSectors(bool fat32Backups) const {
    for (const Part& p : layout_.parts) {
        testdisk::WriteSectorAt(path_, p.start, testdisk::Sector{});
        if (p.fatBits == 32 && fat32Backups)
            for (const uint64_t at : {1, 6, 7}) testdisk::WriteSectorAt(path_, p.start + at, testdisk::Sector{});
    }
}

// In a FAT of 2 or 3 sectors both places are sector 1, which is then simply written twice.
void BuiltDisk::DamageSecondCopies() const {
    for (const host::FileSystemFinding& f : findings_)
        for (const uint64_t at : {uint64_t{1}, uint64_t{f.fatSize / 2}})
            testdisk::WriteSectorAt(path_, f.fat2Lba + at, testdisk::Filled(testdisk::FDISK_FILL));
}

// fsck.fat gets a copy that begins at the boot sector. The result is true only when both dd and
// fsck.fat exit 0.
bool BuiltDisk::Checks(size_t part, std::string& log) const {
    const Part& p = layout_.parts[part];
    const std::string copy = path_ + ".part";
    // As many sectors as its boot sector now states: a rebuild's table entry gives it as many.
    const host::FatGeometry g = GeometryOf(testdisk::ReadSectorAt(path_, p.start), p.start, p.fatBits);
    int status = 0;
    log = CommandOutput("dd if=" + Quote(path_) + " of=" + Quote(copy) + " bs=512 skip=" + std::to_string(p.start) +
                     " count=" + std::to_string(g.sectors) + " status=none && fsck.fat -n " + Quote(copy),
                 status);
    std::filesystem::remove(copy);
    return status == 0;
}

bool BuiltDisk::FilesReadBack(size_t part, std::string& log) const {
    const Part& p = layout_.parts[part];
    for (int n = 1; n <= FILES; ++n) {
        const std::string back = path_ + ".back";
        // Without this, a failed mcopy could leave the previous file to be compared.
        std::filesystem::remove(back);
        int status = 0;
        log = CommandOutput("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + Quote(path_ + "@@" + std::to_string(p.start * 512)) +
                         " ::" + FileName(n) + " " + Quote(back),
                     status);
        if (status != 0 || FileBytes(back) != FileContent(part, n)) return log += FileName(n) + " differs", false;
    }
    return true;
}

std::string BuiltDisk::TableDump() const {
    int status = 0;
    return CommandOutput("sfdisk --dump " + Quote(path_), status);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rebuild_disks
