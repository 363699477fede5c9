// The clusters of a QCOW file that a read of the disk needs, checked against the file's
// size before libqcow reads them: for a file cut short (an interrupted copy) libqcow
// copies past the part of a cluster it read. A cluster beyond the end of the file makes
// the read fail, so those sectors are unreadable, never other bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class QcowClusters {
public:
    QcowClusters() = default;
    QcowClusters(const QcowClusters&) = delete;
    QcowClusters& operator=(const QcowClusters&) = delete;
    ~QcowClusters();

    // Reads the header of `path` (QCOW version 1, 2 or 3); false when it cannot.
    bool Open(const std::string& path);
    // True when every cluster that the `length` bytes at disk offset `offset` lie in is
    // either unallocated or held whole by the file.
    bool InFile(uint64_t offset, size_t length) const;

private:
    bool ClusterInFile(uint64_t index) const;
    bool Entry(uint64_t at, uint64_t& value) const;

    int fd_ = -1;
    uint64_t fileBytes_ = 0;
    uint32_t version_ = 0;
    uint32_t clusterBits_ = 0;
    uint32_t l2Bits_ = 0;  // log2 of the entries of an L2 table
    uint64_t l1Offset_ = 0;
    uint64_t l1Entries_ = 0;
};

}  // namespace host
