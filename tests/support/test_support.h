// Fixtures shared by the tests: temporary folders and disk images, virtual PCs and whole runs.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/program_exit.h"
#include "host/pc/run_program.h"
#include "host/pc/virtual_pc.h"

namespace testing_support {

using Sector = std::array<uint8_t, 512>;

// A fresh folder under /tmp, removed with all it holds when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Sector FilledSector(uint8_t value);
// A FAT-like sector: the signature F8h FFh FFh when `first`, then 16-bit entries from `seed`.
Sector FatSector(uint16_t seed, bool first);
// Sector `index` of a FAT32 copy of `copySectors` sectors (media F8h) whose clusters form
// one chain: each entry names the next cluster, the copy's last entry ends the chain.
Sector Fat32Sector(uint32_t index, uint32_t copySectors);

// The first FAT of the file system whose boot sector `boot` lies at sector `start`: after
// its reserved sectors, of the 16-bit FAT size or, where that is 0, the 32-bit one.
struct BootSectorFat {
    uint64_t start;
    uint32_t size;
    uint32_t reserved;
};
BootSectorFat FirstFatOf(const uint8_t* boot, uint64_t start);

// A sparse image file in a fresh temporary folder, removed with the object.
class TempImage {
public:
    explicit TempImage(uint64_t sectors, uint32_t extraBytes = 0);

    const std::string& Path() const { return path_; }
    void Write(uint64_t lba, const Sector& sector) const;
    Sector Read(uint64_t lba) const;
    std::vector<uint8_t> Contents() const;

private:
    TempFolder folder_;
    std::string path_;
};

// Attaches `path` as the next BIOS disk of `pc`.
host::BiosDisk& AttachDisk(host::VirtualPc& pc, const std::string& path,
                           std::optional<host::BiosGeometry> chs = std::nullopt, bool edd = true);

struct RunResult {
    std::string output;
    int code = -1;
};

RunResult RunOn(host::VirtualPc& pc, const std::string& tail);

// Lines joined with CR LF, each one ended.
std::string Lines(std::initializer_list<std::string> lines);

// The banner and the report header as the program prints them.
std::string Banner();
std::string Header(const std::string& osLine, const std::string& diskLine, bool repair = false);

}  // namespace testing_support
