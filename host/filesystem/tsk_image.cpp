#include "host/filesystem/tsk_image.h"

#include "host/filesystem/boot_sector.h"

namespace host {

struct TskFileSystem::External {
    TSK_IMG_INFO info;  // first: The Sleuth Kit treats a pointer to this struct as its own
    OverlayDisk* disk;
};

namespace {

ssize_t ReadImage(TSK_IMG_INFO* img, TSK_OFF_T offset, char* buffer, size_t size) {
    OverlayDisk& disk = *reinterpret_cast<TskFileSystem::External*>(img)->disk;
    if (offset < 0 || static_cast<uint64_t>(offset) >= disk.ByteSize()) return -1;
    size = static_cast<size_t>(std::min<uint64_t>(size, disk.ByteSize() - static_cast<uint64_t>(offset)));
    return disk.ReadBytes(static_cast<uint64_t>(offset), reinterpret_cast<uint8_t*>(buffer), size)
               ? static_cast<ssize_t>(size) : -1;
}

void CloseImage(TSK_IMG_INFO*) {}  // the struct is ours, freed with TskFileSystem
void DescribeImage(TSK_IMG_INFO*, FILE*) {}

TSK_FS_TYPE_ENUM TskType(FatType type) {
    switch (type) {
        case FatType::Fat12: return TSK_FS_TYPE_FAT12;
        case FatType::Fat16: return TSK_FS_TYPE_FAT16;
        case FatType::Fat32: return TSK_FS_TYPE_FAT32;
    }
    return TSK_FS_TYPE_FAT_DETECT;
}

}  // namespace

bool TskFileSystem::Open(OverlayDisk& disk, const FatGeometry& geometry, std::string& error) {
    // The Sleuth Kit finds no file in a FAT32 layout of fewer clusters than the FAT type's
    // count asks (mkfs.fat makes one when told to), not even with its boot sector.
    if (geometry.type == FatType::Fat32 && TypeOfClusterCount(geometry.ClusterCount()) != FatType::Fat32)
        return error = "a FAT32 of fewer than 65,525 clusters, which The Sleuth Kit does not read", false;
    image_ = std::make_unique<External>();
    image_->info = TSK_IMG_INFO{};
    image_->disk = &disk;
    img_ = tsk_img_open_external(image_.get(), static_cast<TSK_OFF_T>(disk.ByteSize()), SECTOR_BYTES, ReadImage,
                                 CloseImage, DescribeImage);
    if (img_ == nullptr) return error = tsk_error_get() ? tsk_error_get() : "no image", false;
    fs_ = tsk_fs_open_img(img_, static_cast<TSK_OFF_T>(geometry.start * SECTOR_BYTES), TskType(geometry.type));
    if (fs_ == nullptr) {
        error = tsk_error_get() != nullptr ? tsk_error_get() : "not a FAT file system";
        tsk_error_reset();
        return false;
    }
    return true;
}

TskFileSystem::TskFileSystem() = default;

TskFileSystem::~TskFileSystem() {
    if (fs_ != nullptr) tsk_fs_close(fs_);
    if (img_ != nullptr) tsk_img_close(img_);
}

}  // namespace host
