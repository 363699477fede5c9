// A FAT16 made by mkfs.fat, empty, then given one exact fault sector by sector: folder
// entries, long-name pieces, FAT links (in both copies) and cluster contents written where
// the test says. The tests of what --recover says about a damaged or hostile disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile_fat {

constexpr uint8_t ATTR_FILE = 0x20, ATTR_FOLDER = 0x10;
constexpr uint32_t END = 0xFFFF;

// 32 bytes of a short entry: `name` the 11 bytes "NAME    EXT" as stored.
std::string ShortEntry(const std::string& name, uint8_t attributes, uint32_t firstCluster, uint32_t size);
// The long-name pieces for `name` (ASCII), last piece first, as they precede `shortName`'s entry.
std::string LongNameEntries(const std::string& name, const std::string& shortName);

class Fat16 {
public:
    // mkfs.fat -F 16 with 4 sectors (2 KiB) a cluster and 512 root entries over 16 MiB;
    // false where mkfs.fat is missing or failed.
    bool Make(const std::string& image);
    const std::string& Image() const { return image_; }
    uint64_t Fat1() const { return fat1_; }
    static constexpr uint64_t CLUSTER_BYTES = 2048;

    bool Link(uint32_t cluster, uint32_t next) const;         // in both FAT copies
    bool Chain(uint32_t first, uint32_t count) const;         // first .. first + count - 1, then the end
    bool Root(size_t slot, const std::string& entries) const;  // from root entry `slot` on
    bool InCluster(uint32_t cluster, size_t slot, const std::string& entries) const;
    // A subfolder's first entries: "." naming `cluster`, ".." naming `parent`.
    bool Dots(uint32_t cluster, uint32_t parent) const;
    bool Data(uint32_t cluster, const std::string& bytes) const;  // from the cluster's start on
    uint64_t ClusterLba(uint32_t cluster) const { return data_ + (cluster - 2) * 4; }

private:
    std::string image_;
    uint64_t fat1_ = 0, fatSectors_ = 0, root_ = 0, data_ = 0;
};

}  // namespace hostile_fat
