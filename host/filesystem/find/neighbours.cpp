#include "host/filesystem/find/neighbours.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "host/filesystem/find/blkid_library.h"

namespace host {

namespace {

// libblkid reads a file descriptor, and the disk may be a container, an offset window or
// a block device under other layers: the window read through the storage stack is put
// into a memory file as long as the rest of the disk, sparse beyond the window, so that
// libblkid sees the structure at its offset 0 and the true room after it, and whatever
// it reads past the window reads as zeros. Nothing of the disk is opened twice.
class ProbeFile {
public:
    ProbeFile() : fd_(memfd_create("quorvan-probe", MFD_CLOEXEC)) {}
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;
    ~ProbeFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool Holds(const std::vector<uint8_t>& window, uint64_t bytes) {
        return fd_ >= 0 && ftruncate(fd_, 0) == 0 && ftruncate(fd_, static_cast<off_t>(bytes)) == 0 &&
               pwrite(fd_, window.data(), window.size(), 0) == static_cast<ssize_t>(window.size());
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

std::string Value(const BlkidLibrary& blkid, blkid_probe probe, const char* name) {
    const char* data = nullptr;
    size_t length = 0;
    if (blkid.lookupValue(probe, name, &data, &length) != 0 || data == nullptr) return "";
    return std::string(data, strnlen(data, length));
}

// The structure libblkid names in `file` (`bytes` long); empty type when none. Where two
// signatures are there (a file system made over another), the first libblkid tries.
ProbedStructure ProbeFileAt(const BlkidLibrary& blkid, const ProbeFile& file, uint64_t bytes) {
    ProbedStructure found;
    blkid_probe probe = blkid.newProbe();
    if (probe == nullptr) return found;
    if (blkid.setDevice(probe, file.Fd(), 0, static_cast<blkid_loff_t>(bytes)) == 0) {
        blkid.enablePartitions(probe, 0);
        blkid.enableSuperblocks(probe, 1);
        blkid.setSuperblocksFlags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE);
        int result = blkid.doSafeprobe(probe);
        if (result == -2) {
            blkid.resetProbe(probe);
            result = blkid.doProbe(probe);
        }
        if (result == 0) {
            found.type = Value(blkid, probe, "TYPE");
            found.usage = Value(blkid, probe, "USAGE");
        }
    }
    blkid.freeProbe(probe);
    return found;
}

}  // namespace

std::optional<std::vector<ProbedStructure>> ProbeStructures(DiskLayer& disk, const std::vector<uint64_t>& starts) {
    const BlkidLibrary* blkid = LoadBlkid();
    ProbeFile file;
    if (blkid == nullptr || file.Fd() < 0) return std::nullopt;
    std::vector<ProbedStructure> found;
    const uint64_t sectors = disk.SectorCount();
    for (const uint64_t start : starts) {
        if (start >= sectors) continue;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(PROBE_WINDOW_SECTORS, sectors - start));
        std::vector<uint8_t> window(size_t{count} * SECTOR_BYTES);
        if (!disk.Read(start, count, window.data())) continue;
        if (std::all_of(window.begin(), window.end(), [](uint8_t b) { return b == 0; })) continue;
        if (!file.Holds(window, (sectors - start) * SECTOR_BYTES)) continue;
        ProbedStructure structure = ProbeFileAt(*blkid, file, (sectors - start) * SECTOR_BYTES);
        if (structure.type.empty()) continue;
        structure.start = start;
        found.push_back(structure);
    }
    return found;
}

}  // namespace host
