// An image of The Sleuth Kit over an OverlayDisk, and a FAT file system opened on it.
#pragma once

#include <memory>
#include <string>

#include <tsk/libtsk.h>

#include "host/filesystem/file_system.h"
#include "host/filesystem/overlay_disk.h"

namespace host {

class TskFileSystem {
public:
    // Opens the file system of `geometry` on `disk`; `error` says why not.
    bool Open(OverlayDisk& disk, const FatGeometry& geometry, std::string& error);
    TskFileSystem();
    ~TskFileSystem();
    TskFileSystem(const TskFileSystem&) = delete;
    TskFileSystem& operator=(const TskFileSystem&) = delete;
    TSK_FS_INFO* Info() const { return fs_; }

    struct External;  // what tsk_img_open_external fills, and our disk

private:
    std::unique_ptr<External> image_;
    TSK_IMG_INFO* img_ = nullptr;
    TSK_FS_INFO* fs_ = nullptr;
};

}  // namespace host
