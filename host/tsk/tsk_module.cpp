// quorvan-tsk.so: The Sleuth Kit's FAT reader behind the table of tsk_module_table.h.
#include <tsk/libtsk.h>

#include <cstdio>
#include <memory>

#include "host/filesystem/recover/tsk_module_table.h"

struct QuorvanTskFs {
    TSK_IMG_INFO info;  // first: The Sleuth Kit treats a pointer to this struct as its own
    QuorvanTskRead read;
    void* context;
    uint64_t byteSize;
    TSK_IMG_INFO* img;
    TSK_FS_INFO* fs;
};

namespace {

void SetError(char* error, size_t errorSize, const char* fallback) {
    const char* text = tsk_error_get();
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", text != nullptr ? text : fallback);
    tsk_error_reset();
}

ssize_t ReadImage(TSK_IMG_INFO* img, TSK_OFF_T offset, char* buffer, size_t size) {
    const QuorvanTskFs& fs = *reinterpret_cast<QuorvanTskFs*>(img);
    if (offset < 0 || static_cast<uint64_t>(offset) >= fs.byteSize) return -1;
    if (size > fs.byteSize - static_cast<uint64_t>(offset)) size = static_cast<size_t>(fs.byteSize - static_cast<uint64_t>(offset));
    return static_cast<ssize_t>(fs.read(fs.context, static_cast<uint64_t>(offset), buffer, size));
}

void CloseImage(TSK_IMG_INFO*) {}  // the struct is ours, freed by CloseFs
void DescribeImage(TSK_IMG_INFO*, FILE*) {}

TSK_FS_TYPE_ENUM TskType(uint32_t fatBits) {
    switch (fatBits) {
        case 12: return TSK_FS_TYPE_FAT12;
        case 16: return TSK_FS_TYPE_FAT16;
        case 32: return TSK_FS_TYPE_FAT32;
        default: return TSK_FS_TYPE_FAT_DETECT;
    }
}

void CloseFs(QuorvanTskFs* fs) {
    if (fs == nullptr) return;
    if (fs->fs != nullptr) tsk_fs_close(fs->fs);
    if (fs->img != nullptr) tsk_img_close(fs->img);
    delete fs;
}

QuorvanTskFs* OpenFs(QuorvanTskRead read, void* context, uint64_t byteSize, uint64_t offset, uint32_t fatBits,
                     char* error, size_t errorSize) {
    auto fs = std::make_unique<QuorvanTskFs>();
    fs->info = TSK_IMG_INFO{};
    fs->read = read;
    fs->context = context;
    fs->byteSize = byteSize;
    fs->img = tsk_img_open_external(fs.get(), static_cast<TSK_OFF_T>(byteSize), 512, ReadImage, CloseImage,
                                    DescribeImage);
    if (fs->img == nullptr) return SetError(error, errorSize, "no image"), nullptr;
    fs->fs = tsk_fs_open_img(fs->img, static_cast<TSK_OFF_T>(offset), TskType(fatBits));
    if (fs->fs == nullptr) {
        SetError(error, errorSize, "not a FAT file system");
        CloseFs(fs.release());
        return nullptr;
    }
    return fs.release();
}

uint64_t RootAddress(QuorvanTskFs* fs) { return fs->fs->root_inum; }

QuorvanTskDir* OpenDir(QuorvanTskFs* fs, uint64_t address, char* error, size_t errorSize) {
    TSK_FS_DIR* dir = tsk_fs_dir_open_meta(fs->fs, address);
    if (dir == nullptr) SetError(error, errorSize, "");
    return reinterpret_cast<QuorvanTskDir*>(dir);
}

size_t DirSize(QuorvanTskDir* dir) { return tsk_fs_dir_getsize(reinterpret_cast<TSK_FS_DIR*>(dir)); }

void CloseFile(QuorvanTskFile* file) { tsk_fs_file_close(reinterpret_cast<TSK_FS_FILE*>(file)); }

QuorvanTskFile* DirEntry(QuorvanTskDir* dir, size_t index, QuorvanTskEntry* entry) {
    TSK_FS_FILE* file = tsk_fs_dir_get(reinterpret_cast<TSK_FS_DIR*>(dir), index);
    if (file == nullptr) return tsk_error_reset(), nullptr;
    if (file->name == nullptr || file->meta == nullptr || file->name->name == nullptr) {
        tsk_fs_file_close(file);
        return nullptr;
    }
    entry->name = file->name->name;
    entry->nameAddress = file->name->meta_addr;
    entry->address = file->meta->addr;
    entry->type = file->meta->type == TSK_FS_META_TYPE_REG   ? QUORVAN_TSK_REGULAR
                  : file->meta->type == TSK_FS_META_TYPE_DIR ? QUORVAN_TSK_FOLDER
                                                             : QUORVAN_TSK_OTHER;
    entry->unallocated = (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0 ? 1 : 0;
    entry->size = file->meta->size;
    entry->modified = file->meta->mtime;
    return reinterpret_cast<QuorvanTskFile*>(file);
}

int64_t ReadFile(QuorvanTskFile* file, uint64_t offset, void* buffer, size_t size) {
    const ssize_t got = tsk_fs_file_read(reinterpret_cast<TSK_FS_FILE*>(file), static_cast<TSK_OFF_T>(offset),
                                         static_cast<char*>(buffer), size, TSK_FS_FILE_READ_FLAG_NONE);
    if (got <= 0) tsk_error_reset();
    return got;
}

void CloseDir(QuorvanTskDir* dir) { tsk_fs_dir_close(reinterpret_cast<TSK_FS_DIR*>(dir)); }

constexpr QuorvanTskTable TABLE = {QUORVAN_TSK_TABLE_VERSION, OpenFs, CloseFs, RootAddress, OpenDir, DirSize,
                                   DirEntry, ReadFile, CloseFile, CloseDir};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuorvanTskTable* QuorvanTskModuleTable(uint32_t version) {
    return version == QUORVAN_TSK_TABLE_VERSION ? &TABLE : nullptr;
}
