// A FAT file system opened by The Sleuth Kit (through quorvan-tsk.so) over an OverlayDisk,
// and its folders and files.
#pragma once

#include <cstdint>
#include <string>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/overlay_disk.h"
#include "host/filesystem/recover/recovery_values.h"
#include "host/filesystem/recover/tsk_module_table.h"

namespace host {

class TskFileSystem {
public:
    // Opens the file system of `geometry` on `disk`; `error` says why not.
    bool Open(OverlayDisk& disk, const FatGeometry& geometry, FileSystemUnread& error);
    TskFileSystem() = default;
    ~TskFileSystem();
    TskFileSystem(const TskFileSystem&) = delete;
    TskFileSystem& operator=(const TskFileSystem&) = delete;
    uint64_t RootAddress() const { return table_->rootAddress(fs_); }
    const QuorvanTskTable& Table() const { return *table_; }
    QuorvanTskFs* Fs() const { return fs_; }

private:
    const QuorvanTskTable* table_ = nullptr;
    QuorvanTskFs* fs_ = nullptr;
};

// A folder of it, its entries read at once, held while this lives; Read() false when it
// could not be read, with The Sleuth Kit's own message in `error`.
class TskFolder {
public:
    TskFolder(const TskFileSystem& fs, uint64_t address, std::string& error)
        : table_(fs.Table()), dir_(table_.openDir(fs.Fs(), address, buffer_, sizeof buffer_)) {
        if (dir_ == nullptr) error = buffer_;
    }
    ~TskFolder() { if (dir_ != nullptr) table_.closeDir(dir_); }
    TskFolder(const TskFolder&) = delete;
    TskFolder& operator=(const TskFolder&) = delete;
    bool Read() const { return dir_ != nullptr; }
    size_t Size() const { return table_.dirSize(dir_); }
    const QuorvanTskEntry& Entry(size_t index) const { return *table_.dirEntry(dir_, index); }

private:
    const QuorvanTskTable& table_;
    char buffer_[256] = {};
    QuorvanTskDir* dir_;
};

}  // namespace host
