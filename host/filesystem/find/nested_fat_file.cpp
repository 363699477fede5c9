/*
 * Presents a file of the outer file system as a read-only disk and finds the inner file system
 * again through it. ReadInsideFile follows the file's chain, builds a FileAsDisk over it, turns
 * the known disk sectors into file sectors and runs FindFileSystems on the result. Read maps file
 * sectors to disk sectors, and FileSector maps them back.
 */
#include "host/filesystem/find/nested_fat_file.h"

#include <cerrno>

#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/inference.h"

namespace host {

// The size is the lesser of what the chain holds and what the file's bytes fill: 3 clusters of 4
// sectors and 5000 bytes give min(12, 10) = 10. A chain cut short thus shrinks the disk, which
// keeps Read within `chain_`.
FileAsDisk::FileAsDisk(DiskLayer& disk, const FatGeometry& outer, std::vector<uint32_t> chain, uint64_t bytes)
    : disk_(disk), outer_(outer), chain_(std::move(chain)) {
    const uint64_t held = uint64_t{chain_.size()} * outer_.sectorsPerCluster;
    sectors_ = std::min(held, (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);
}

// Each run of sectors that lies contiguous on the disk is one read of the disk.
bool FileAsDisk::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    // The second test catches a sum that wraps around 64 bits and would pass the first.
    if (lba + count > sectors_ || lba + count < lba) return false;
    const uint32_t spc = outer_.sectorsPerCluster;
    while (count > 0) {
        size_t index = static_cast<size_t>(lba / spc);
        const uint64_t from = outer_.ClusterLba(chain_[index]) + lba % spc;
        // With 4 sectors per cluster and chain 10, 11, 20, a read from sector 1 starts with a run
        // of 3, grows to 7 through cluster 11 and stops there, as 20 does not follow 11.
        uint64_t run = spc - lba % spc;
        while (run < count && index + 1 < chain_.size() && chain_[index + 1] == chain_[index] + 1) run += spc, ++index;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(run, count));
        if (!disk_.Read(from, n, out)) return false;
        lba += n, count -= n, out += size_t{n} * SECTOR_BYTES;
    }
    return true;
}

int FileAsDisk::Write(uint64_t, uint32_t, const uint8_t*) { return EROFS; }

// Sectors of the last cluster beyond the file's size give nothing, although the cluster belongs to
// the chain.
std::optional<uint64_t> FileAsDisk::FileSector(uint64_t diskLba) const {
    const uint32_t spc = outer_.sectorsPerCluster;
    for (size_t i = 0; i < chain_.size(); ++i) {
        const uint64_t first = outer_.ClusterLba(chain_[i]);
        if (diskLba >= first && diskLba < first + spc && i * uint64_t{spc} + (diskLba - first) < sectors_)
            return i * uint64_t{spc} + (diskLba - first);
    }
    return std::nullopt;
}

std::optional<InsideFileRead> ReadInsideFile(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, size_t inner,
                                             const FatNesting& nesting, const std::vector<SettledGeometry>& settled) {
    const FileSystemFinding& outer = findings[nesting.outer];
    const FileSystemFinding& f = findings[inner];
    if (nesting.kind != NestingKind::InsideFile || !outer.geometry || outer.mergedFat.empty()) return std::nullopt;
    const FatGeometry& g = *outer.geometry;
    const uint64_t clusterBytes = uint64_t{g.sectorsPerCluster} * SECTOR_BYTES;
    // Rounded up to whole clusters: 5000 bytes in clusters of 2048 need 3.
    const uint32_t needed = static_cast<uint32_t>((nesting.fileBytes + clusterBytes - 1) / clusterBytes);
    Chain chain = FollowChain(outer.mergedFat, g.type, nesting.fileCluster, g.ClusterCount(), needed);
    // The FileAsDisk copies the geometry but refers to `disk`, which must outlive the returned
    // read.
    InsideFileRead read{std::make_unique<FileAsDisk>(disk, g, std::move(chain.clusters), nesting.fileBytes), {}};
    const std::optional<uint64_t> fat1 = read.file->FileSector(f.fat1Lba);
    if (!fat1) return std::nullopt;
    // Copy 2 where the file holds the disk's copy 2, else right after copy 1 in the file.
    const uint64_t fat2 = read.file->FileSector(f.fat2Lba).value_or(*fat1 + f.fatSize);
    std::vector<SettledGeometry> given;
    for (SettledGeometry s : settled)
        if (s.fat1Lba == f.fat1Lba) {
            s.fat1Lba = *fat1;
            // A settled start that lies outside the file becomes empty, while the rest of what was
            // settled is kept.
            if (s.start) s.start = read.file->FileSector(*s.start);
            given.push_back(s);
        }
    const int32_t size = static_cast<int32_t>(f.fatSize);
    const platform::FatRowNote row{static_cast<int32_t>(*fat1), static_cast<int32_t>(fat2), size, size, 0, 0,
                                   true, true, platform::LeftOutReason::None};
    std::vector<FileSystemFinding> found = FindFileSystems(*read.file, {row}, given);
    // One row was given, so anything but a single finding is not taken as an answer.
    if (found.size() != 1) return std::nullopt;
    read.finding = std::move(found.front());
    read.finding.fat1Lba = f.fat1Lba;
    read.finding.fat2Lba = f.fat2Lba;
    return read;
}

}  // namespace host
