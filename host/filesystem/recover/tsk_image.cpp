#include "host/filesystem/recover/tsk_image.h"

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/recover/tsk_loader.h"

namespace host {

namespace {

int64_t ReadDisk(void* context, uint64_t offset, void* buffer, size_t size) {
    OverlayDisk& disk = *static_cast<OverlayDisk*>(context);
    return disk.ReadBytes(offset, static_cast<uint8_t*>(buffer), size) ? static_cast<int64_t>(size) : -1;
}

}  // namespace

bool TskFileSystem::Open(OverlayDisk& disk, const FatGeometry& geometry, FileSystemUnread& error) {
    // The Sleuth Kit finds no file in a FAT32 layout of fewer clusters than the FAT type's
    // count asks (mkfs.fat makes one when told to), not even with its boot sector.
    if (geometry.type == FatType::Fat32 && TypeOfClusterCount(geometry.ClusterCount()) != FatType::Fat32)
        return error = {UnreadFailure::FewClusters, FAT32_LEAST_CLUSTERS, {}, {}}, false;
    table_ = TskModule(error.module);
    if (table_ == nullptr) return error.failure = UnreadFailure::NoReader, false;
    char reason[256] = {};
    fs_ = table_->openFs(ReadDisk, &disk, disk.ByteSize(), geometry.start * SECTOR_BYTES, FatEntryBits(geometry.type), reason,
                         sizeof reason);
    if (fs_ == nullptr) return error = {UnreadFailure::ReaderRefused, 0, {}, reason}, false;
    return true;
}

TskFileSystem::~TskFileSystem() {
    if (fs_ != nullptr) table_->closeFs(fs_);
}

}  // namespace host
