// Containers opened read-only: through their Debian libraries (libewf for EWF and split
// .E01/.E02 sets, libvmdk, libvhdi for VHD and VHDX, libqcow), which live in the module
// quorvan-containers.so loaded only when a container is found; and split raw sets (.001,
// .002, ...). Each is a DiskLayer that refuses writes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/storage/container_format.h"
#include "host/storage/disk_layer.h"
#include "host/storage/storage_error.h"

namespace host {

// A read-only disk reached through a container library's read at a byte offset.
class ContainerImage : public DiskLayer {
public:
    using ReadAt = std::function<bool(uint8_t* out, size_t length, uint64_t offset)>;

    ContainerImage(uint64_t bytes, ReadAt read, std::function<void()> close)
        : sectors_(bytes / SECTOR_BYTES), read_(std::move(read)), close_(std::move(close)) {}
    ContainerImage(const ContainerImage&) = delete;
    ContainerImage& operator=(const ContainerImage&) = delete;
    ~ContainerImage() override { close_(); }

    uint64_t SectorCount() const override { return sectors_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override;
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;

private:
    uint64_t sectors_;
    ReadAt read_;
    std::function<void()> close_;
};

// Opens `path`, whose content carries `format`'s signature, through the container module,
// and lists in `files` every file the library reads for it (segments, extents); on failure
// returns nullptr and says in `error` why: a format that no library here reads, the
// library's refusal (its message as the detail), or why the module cannot be loaded.
std::unique_ptr<DiskLayer> OpenContainer(ContainerFormat format, const std::string& path, StorageError& error,
                                         std::vector<std::string>& files);

// Where the test programs, which live elsewhere in the build tree, find the module: set
// before the first container is opened.
void SetContainerModulePath(const std::string& path);

}  // namespace host
