// A FAT found inside a file of another file system (a floppy image stored as a file, in
// fragments or not), read through that file: the file as a disk of its own and the inner
// file system found again over it, so that its files are the image's bytes and not those
// of the sectors after the image's first fragment. Reads the disk only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/nested_fat.h"
#include "host/storage/disk_layer.h"

namespace host {

// A file of a FAT file system as a disk: its sector i is the file's bytes from 512 i on,
// through the file's clusters in `chain`, up to its size. Read only.
class FileAsDisk : public DiskLayer {
public:
    FileAsDisk(DiskLayer& disk, const FatGeometry& outer, std::vector<uint32_t> chain, uint64_t bytes);

    uint64_t SectorCount() const override { return sectors_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override;
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;

    // The file's sector that the disk's sector `diskLba` holds; empty where none does.
    std::optional<uint64_t> FileSector(uint64_t diskLba) const;

private:
    DiskLayer& disk_;
    FatGeometry outer_;
    std::vector<uint32_t> chain_;
    uint64_t sectors_ = 0;
};

struct InsideFileRead {
    std::unique_ptr<FileAsDisk> file;
    // The inner file system found over `file`: its geometry in the file's sectors, its
    // fat1Lba and fat2Lba the disk's, as the run names it.
    FileSystemFinding finding;
};

// Finding `inner` of `findings`, which `nesting` places inside a file: its file system found
// over that file, with what `settled` gives for it. Empty when the file's chain does not hold
// its FAT's first sector.
std::optional<InsideFileRead> ReadInsideFile(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, size_t inner,
                                             const FatNesting& nesting, const std::vector<SettledGeometry>& settled);

}  // namespace host
