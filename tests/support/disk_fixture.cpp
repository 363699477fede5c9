/*
 * Makes FAT images with real tools, runs the program on them in a virtual PC, and computes the
 * report text and disk changes to compare with. An image is formatted and filled first, then its
 * boot sector is read to learn where the FAT copies lie; command words and sector addresses follow
 * from that. Tests damage and inspect sectors directly in the image file, while the call log shows
 * the order of locks and writes. Expected numbers are worked out here from the geometry, apart
 * from the program's own arithmetic.
 */
#include "disk_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/pc/program_exit.h"

namespace testdisk {

namespace {

namespace fs = std::filesystem;

// The assertion ends this helper alone, so a caller carries on after a failed command.
void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The last `width` characters of blanks and the number with its sign place.
std::string Field(int64_t value, size_t width) {
    // Field(12, 5) builds eight characters and keeps the last five, "   12". A number wider than
    // the field loses its leading digits, so the caller must choose a sufficient width.
    const std::string text = std::string(width, ' ') + (value < 0 ? "-" : " ") +
                             std::to_string(value < 0 ? -value : value);
    return text.substr(text.size() - width);
}

}  // namespace

// The folder is created at the first call and shared by the whole process: the same name gives the
// same path, and a later file replaces an earlier one.
std::string TempPath(const std::string& name) {
    static const testing_support::TempFolder folder;
    return folder / name;
}

void MakeFatImage(const std::string& path, int fatBits) {
    // Truncating first means that growing the file yields zeros throughout, with nothing left from
    // an earlier image of that name.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, uint64_t{FAT_DISK.Total()} * 512);
    const std::string label = fatBits == 16 ? "TEST16" : "TEST32";
    // Cluster size decides whether the FAT type fits: 80640 sectors at 2 a cluster stay below
    // FAT16's limit of 65524 clusters, and at 1 a cluster exceed it, as FAT32 needs. The fixed
    // volume ID and --invariant keep the image the same from run to run.
    Shell("mkfs.fat -F " + std::to_string(fatBits) + " -s " + (fatBits == 16 ? "2" : "1") +
          " -M 0xF8 -i 1234ABCD --invariant -n " + label + " '" + path + "' >/dev/null");
    // Files of several clusters each, so that the FAT holds chains and end marks.
    std::string files;
    // File n holds n times 150000 bytes of the digit n, so even the first one takes 147 clusters
    // of 1024 bytes.
    for (int n = 1; n <= 5; ++n) {
        const std::string file = TempPath("FILE" + std::to_string(n) + ".TXT");
        WriteFile(file, std::string(static_cast<size_t>(n) * 150000, static_cast<char>('0' + n)));
        files += " '" + file + "'";
    }
    Shell("MTOOLS_SKIP_CHECK=1 mcopy -i '" + path + "'" + files + " ::");
}

// The image has no partition table, so the reserved sector count is also the LBA of the first FAT.
FatLayout ReadFatLayout(const std::string& path) {
    const Sector boot = ReadSectorAt(path, 0);
    const uint32_t reserved = boot[14] | boot[15] << 8;
    uint32_t size = boot[22] | boot[23] << 8;
    // FAT32 leaves the 16-bit size zero and keeps a 32-bit one at offset 36. The top byte is cast
    // before shifting, as it could overflow a signed int.
    if (size == 0) size = boot[36] | boot[37] << 8 | boot[38] << 16 | static_cast<uint32_t>(boot[39]) << 24;
    return {reserved, size};
}

// The layout can be read only once the image is formatted; the copy addresses and command words
// depend on it.
void FatImage::Make(const std::string& name, int fatBits) {
    path = TempPath(name);
    MakeFatImage(path, fatBits);
    fat = ReadFatLayout(path);
}

// Sectors count from 1, cylinders and heads from 0: a FAT at LBA 32 gives "1 0 0 33" and then its
// size.
std::string FatImage::Words(const std::string& repairKeyword) const {
    const uint32_t c = fat.fat1Start / (FAT_DISK.heads * FAT_DISK.sectors);
    const uint32_t h = fat.fat1Start / FAT_DISK.sectors % FAT_DISK.heads;
    const uint32_t s = fat.fat1Start % FAT_DISK.sectors + 1;
    std::string words = "1 " + std::to_string(c) + " " + std::to_string(h) + " " + std::to_string(s) + " " +
                        std::to_string(fat.fatSize);
    return repairKeyword.empty() ? words : words + " " + repairKeyword;
}

Image ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The division drops a partial sector at the end of the file.
    Image image(fs::file_size(path) / 512);
    for (Sector& s : image) in.read(reinterpret_cast<char*>(s.data()), 512);
    return image;
}

Sector ReadSectorAt(const std::string& path, uint64_t lba) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lba * 512));
    // Zeroed first, so bytes beyond the end of the file read as zero.
    Sector s{};
    in.read(reinterpret_cast<char*>(s.data()), 512);
    return s;
}

void WriteSectorAt(const std::string& path, uint64_t lba, const Sector& sector) {
    // Opening for input as well as output keeps the existing contents; output alone would truncate
    // the image. A missing file is not created.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(lba * 512));
    out.write(reinterpret_cast<const char*>(sector.data()), 512);
}

Sector Filled(uint8_t byte) { return testing_support::FilledSector(byte); }

// Sectors that just one image has count as changed, and the length tests come first so that
// neither image is indexed past its end.
std::set<uint64_t> ChangedSectors(const Image& before, const Image& after) {
    std::set<uint64_t> changed;
    for (size_t i = 0; i < before.size() || i < after.size(); ++i)
        if (i >= before.size() || i >= after.size() || before[i] != after[i]) changed.insert(i);
    return changed;
}

Machine::Machine(const std::string& path, Geometry geometry) {
    testing_support::AttachDisk(pc, path, host::BiosGeometry{geometry.cylinders, geometry.heads, geometry.sectors});
}

int Machine::Run(const std::string& commandTail) { return testing_support::RunOn(pc, commandTail).code; }

// The operation finds its PC through the current pointer, which is put back afterwards so that
// calls can nest. A result of -1 means it returned without a ProgramExit, unless the exit code
// itself was -1.
int Machine::Call(const std::function<void()>& operation) {
    host::VirtualPc* previous = host::VirtualPc::Current();
    host::VirtualPc::SetCurrent(&pc);
    int code = -1;
    try {
        operation();
    } catch (const host::ProgramExit& exit) {
        code = exit.code;
    }
    host::VirtualPc::SetCurrent(previous);
    return code;
}

std::string ExpectedHeader(Geometry g, bool repairWord) {
    const uint32_t sectors = g.Total();
    // Half to even, as the header rounds the size.
    uint32_t mb = sectors / 2048;
    const uint32_t rest = sectors % 2048;
    // 80640 sectors are 39 MB and 768 over, giving 39. Exact halves go to the even number: 38.5
    // becomes 38, and 39.5 becomes 40.
    if (rest > 1024 || (rest == 1024 && mb % 2 == 1)) ++mb;
    return testing_support::Banner() +
           testing_support::Header("OS:  DOS 0.00      MB: " + std::to_string(mb) + " ",
                                   "Disk number: 1   Cylinders: " + std::to_string(g.cylinders) +
                                       "   Heads: " + std::to_string(g.heads) + "   Sectors: " +
                                       std::to_string(g.sectors) + " ",
                                   repairWord);
}

// On 16 heads and 63 sectors, a `fat1Start` of 2017 gives cylinder 2, head 0, sector 2. The
// cylinder's field widens beyond five digits, which shifts the rest of the row instead of cutting
// the number.
std::string ExpectedExamination(Geometry g, const Examined& e) {
    const uint32_t perCylinder = g.heads * g.sectors;
    const uint32_t cylinder = e.fat1Start / perCylinder;
    const uint32_t head = e.fat1Start % perCylinder / g.sectors;
    const uint32_t sector = e.fat1Start % g.sectors + 1;
    return Lines({
        "Only 1 location and FAT size examined.",
        "",
        "---Start CHS   --Size   --Good   Repairable   ---Bad",
        Field(cylinder, std::max<size_t>(5, std::to_string(cylinder).size())) + Field(head, 4) + Field(sector, 3) + Field(e.fatSize, 9) + Field(e.good, 9) +
            Field(e.repairable, 13) + Field(e.bad, 9),
        "",
        std::string("Signature FAT 1:    ") + e.signature1,
        std::string("Signature FAT 2:    ") + e.signature2,
        "Looks like FAT 1: " + std::to_string(e.looksLike1) + " ",
        "Looks like FAT 2: " + std::to_string(e.looksLike2) + " ",
    });
}

// Without a lock request the result is the log's length, which lies after every write, so a check
// that the lock came first fails if there were writes. AX alone is matched, not the subfunction in
// CX.
size_t FirstLockPosition(const host::CallLog& log) {
    for (size_t i = 0; i < log.calls.size(); ++i) {
        const host::LoggedCall& c = log.calls[i];
        if (c.kind == host::LoggedCall::Kind::Interrupt && c.vector == 0x21 && c.before.ax == 0x440D) return i;
    }
    return log.calls.size();
}

std::vector<DiskWrite> DiskWrites(const host::CallLog& log) {
    std::vector<DiskWrite> writes;
    for (size_t i = 0; i < log.calls.size(); ++i) {
        const host::LoggedCall& c = log.calls[i];
        // The function number is taken from the registers before the call, since the BIOS returns
        // its status in AH. Both the CHS write (03h) and the extended write (43h) count, and carry
        // afterwards marks a failure.
        const uint8_t function = platform::High(c.before.ax);
        if (c.kind == host::LoggedCall::Kind::Interrupt && c.vector == 0x13 && (function == 0x03 || function == 0x43))
            writes.push_back({i, platform::CarrySet(c.after)});
    }
    return writes;
}

}  // namespace testdisk
