// Files' chain lengths against their sizes: a file of S bytes takes ceil(S / cluster bytes)
// clusters, so every file whose chain ends votes for the cluster sizes its length allows.
// The chain is followed in the FAT alone, whatever the geometry.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/folder_entries.h"

namespace host {

class ChainEvidence {
public:
    ChainEvidence(const std::vector<uint8_t>& fat, FatType type, uint32_t clusterCount)
        : fat_(&fat), type_(type), clusterCount_(clusterCount) {}

    // Notes `entry` when it is a file with clusters whose chain ends; once per first cluster.
    void Add(const FolderEntry& entry);
    void Add(const std::vector<FolderEntry>& entries);
    // Files whose chain length is not what `sectorsPerCluster` makes of their size.
    uint32_t Misfits(uint32_t sectorsPerCluster) const;
    uint32_t Files() const { return static_cast<uint32_t>(chains_.size()); }
    // Files whose chain does not end: a link out of range, to a free cluster or a loop.
    uint32_t Broken() const { return broken_; }

private:
    struct SizedChain {
        uint64_t size;
        uint64_t length;
    };
    const std::vector<uint8_t>* fat_;
    FatType type_;
    uint32_t clusterCount_;
    std::vector<SizedChain> chains_;
    std::set<uint32_t> seen_;
    uint32_t broken_ = 0;
};

}  // namespace host
