/*
 * Builds sector contents and disk images, attaches them to a virtual PC, runs the program there
 * and composes the text to compare its output with. A TempImage keeps its file inside its own
 * TempFolder, whose destructor removes both. Each image access opens the file by path and closes
 * it again, so no descriptor stays open between successful calls. Setup that fails throws instead
 * of returning, so it can't be mistaken for a result of the program.
 */
#include "test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "host/cli/notices/storage_words.h"

namespace testing_support {

Sector FilledSector(uint8_t value) {
    Sector s;
    s.fill(value);
    return s;
}

// Reads little-endian fields of `boot`, which must hold at least 40 bytes, since offset 36 is read
// when the 16-bit size is 0. With `start` 63 and 32 reserved sectors the FAT begins at sector 95.
BootSectorFat FirstFatOf(const uint8_t* boot, uint64_t start) {
    const auto little = [boot](size_t at, int bytes) {
        uint32_t v = 0;
        // Goes from the highest byte down: bytes 20h 01h give 01h, then 0120h.
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | boot[at + static_cast<size_t>(i)];
        return v;
    };
    const uint32_t size16 = little(22, 2);
    const uint32_t reserved = little(14, 2);
    return {start + reserved, size16 != 0 ? size16 : little(36, 4), reserved};
}

// Entry i holds seed + i + 1, cut to 16 bits, so seed 0 makes each entry name the next one and
// seed 65535 starts again at 0.
Sector FatSector(uint16_t seed, bool first) {
    Sector s{};
    for (size_t i = 0; i < 256; ++i) {
        const uint16_t entry = static_cast<uint16_t>(seed + i + 1);
        s[2 * i] = static_cast<uint8_t>(entry & 0xFF);
        s[2 * i + 1] = static_cast<uint8_t>(entry >> 8);
    }
    // Must follow the loop, as it replaces entries 0 and 1.
    if (first) s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF, s[3] = 0xFF;
    return s;
}

// The chain runs on across sectors: entry 127, the last of sector 0, holds 128, the first entry of
// sector 1. With `copySectors` 2 there are 256 entries, and entry 255 gets the end mark.
Sector Fat32Sector(uint32_t index, uint32_t copySectors) {
    Sector s{};
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t entry = index * 128 + i;
        uint32_t value = entry + 1 < copySectors * 128 ? entry + 1 : 0x0FFFFFFF;
        if (entry == 0) value = 0x0FFFFFF8;
        if (entry == 1) value = 0x0FFFFFFF;
        for (uint32_t b = 0; b < 4; ++b) s[4 * i + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return s;
}

TempFolder::TempFolder() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/quorvan-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// A test may have taken the folder's rights away; they come back first.
TempFolder::~TempFolder() {
    // The error_code overloads report failure without a filesystem exception, which must not leave
    // a destructor.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// `folder_` is declared before `path_`, so the folder exists when the path is built. ftruncate
// sets the length without writing data, and unwritten sectors read as zeros; 10 sectors and 100
// extra bytes make 5220 bytes.
TempImage::TempImage(uint64_t sectors, uint32_t extraBytes) : path_(folder_ / "disk.img") {
    const int fd = open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(sectors * 512 + extraBytes)) != 0)
        throw std::runtime_error("cannot create test image");
    close(fd);
}

// An `lba` past the end makes the file longer, while Read throws there because it gets fewer than
// 512 bytes.
void TempImage::Write(uint64_t lba, const Sector& sector) const {
    const int fd = open(path_.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, sector.data(), sector.size(), static_cast<off_t>(lba * 512)) != 512)
        throw std::runtime_error("cannot write test image");
    close(fd);
}

Sector TempImage::Read(uint64_t lba) const {
    Sector s{};
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0 || pread(fd, s.data(), s.size(), static_cast<off_t>(lba * 512)) != 512)
        throw std::runtime_error("cannot read test image");
    close(fd);
    return s;
}

std::vector<uint8_t> TempImage::Contents() const {
    const auto size = std::filesystem::file_size(path_);
    std::vector<uint8_t> bytes(size);
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0 || pread(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size))
        throw std::runtime_error("cannot read test image");
    close(fd);
    return bytes;
}

host::BiosDisk& AttachDisk(host::VirtualPc& pc, const std::string& path, std::optional<host::BiosGeometry> chs,
                           bool edd) {
    host::BiosDisk disk;
    host::StorageError error;
    // Opened before it joins the list, so a failed open leaves the PC's disks as they were.
    if (!disk.storage.Open(path, 0, error)) throw std::runtime_error(host::StorageErrorText(error));
    disk.chs = chs;
    disk.edd = edd;
    pc.Bios().Disks().push_back(std::move(disk));
    return pc.Bios().Disks().back();
}

RunResult RunOn(host::VirtualPc& pc, const std::string& tail) {
    pc.commandTail = tail;
    // Cleared so that a second run on the same PC returns only its own text.
    pc.output.clear();
    RunResult result;
    result.code = host::RunProgram(pc);
    result.output = pc.output;
    return result;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

std::string Banner() {
    return Lines({"", "Quorvan, version 1.22.", "Copyright (C) 2026 the Quorvan developers.", ""});
}

std::string Header(const std::string& osLine, const std::string& diskLine, bool repair) {
    std::string out = Lines({
        "Searches for FAT's and gives an estimate of the condition.",
        "Only some types of errors are detected. If the disk is",
        "larger than supported by BIOS, the supported part is examined.",
        "FAT size is reported in sectors. 'Bad' refers to not easy",
        "repairable FAT sectors.",
        "",
    });
    if (repair) out += Lines({"*** Will attempt FAT repair if needed and possible. ***", ""});
    return out + Lines({osLine, "", diskLine, ""});
}

}  // namespace testing_support
