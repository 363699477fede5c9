// A FAT file system opened by The Sleuth Kit (through quorvan-tsk.so) over an OverlayDisk,
// and its folders and files.
#pragma once

#include <cstdint>
#include <string>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/overlay_disk.h"
#include "host/filesystem/recover/tsk_module_table.h"

namespace host {

class TskFile;

class TskFileSystem {
public:
    // Opens the file system of `geometry` on `disk`; `error` says why not.
    bool Open(OverlayDisk& disk, const FatGeometry& geometry, std::string& error);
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

// A folder of it, open while this lives; null() when it could not be read.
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
    // The entry at `index`, open while the TskFile lives.
    TskFile Entry(size_t index) const;

private:
    const QuorvanTskTable& table_;
    char buffer_[256] = {};
    QuorvanTskDir* dir_;
};

class TskFile {
public:
    TskFile(const QuorvanTskTable& table, QuorvanTskDir* dir, size_t index)
        : table_(table), file_(table.dirEntry(dir, index, &entry_)) {}
    ~TskFile() { if (file_ != nullptr) table_.closeFile(file_); }
    TskFile(const TskFile&) = delete;
    TskFile& operator=(const TskFile&) = delete;
    bool Open() const { return file_ != nullptr; }
    const QuorvanTskEntry& Info() const { return entry_; }
    int64_t Read(uint64_t offset, void* buffer, size_t size) const { return table_.readFile(file_, offset, buffer, size); }

private:
    const QuorvanTskTable& table_;
    QuorvanTskEntry entry_ = {};
    QuorvanTskFile* file_;
};

inline TskFile TskFolder::Entry(size_t index) const { return TskFile(table_, dir_, index); }

}  // namespace host
