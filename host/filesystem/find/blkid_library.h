// libblkid, opened by the first probe rather than linked: only a rebuild probes, and a
// scan or a recovery should load no library it does not use.
#pragma once

#include <blkid/blkid.h>

namespace host {

// The few functions of libblkid the neighbour probe calls.
struct BlkidLibrary {
    decltype(&blkid_new_probe) newProbe = nullptr;
    decltype(&blkid_free_probe) freeProbe = nullptr;
    decltype(&blkid_probe_set_device) setDevice = nullptr;
    decltype(&blkid_probe_enable_partitions) enablePartitions = nullptr;
    decltype(&blkid_probe_enable_superblocks) enableSuperblocks = nullptr;
    decltype(&blkid_probe_set_superblocks_flags) setSuperblocksFlags = nullptr;
    decltype(&blkid_do_safeprobe) doSafeprobe = nullptr;
    decltype(&blkid_reset_probe) resetProbe = nullptr;
    decltype(&blkid_do_probe) doProbe = nullptr;
    decltype(&blkid_probe_lookup_value) lookupValue = nullptr;
};

// libblkid.so.1 with every function found; null when it cannot be loaded. Loaded once.
const BlkidLibrary* LoadBlkid();

}  // namespace host
