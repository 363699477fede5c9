/*
 * Loads libblkid at run time and hands out a table of its functions, or null. The table is filled
 * and the outcome settled on the first call, and later calls get the same answer.
 */
#include "host/filesystem/find/blkid_library.h"

#include <dlfcn.h>

namespace host {

namespace {

// The pointer type is deduced from the table's field, which takes it from the library's own
// header.
template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const BlkidLibrary* Open() {
    static BlkidLibrary blkid;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. The handle stays
    // open because the table points into the library.
    void* library = dlopen("libblkid.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    const bool all = Find(library, "blkid_new_probe", blkid.newProbe) &&
                     Find(library, "blkid_free_probe", blkid.freeProbe) &&
                     Find(library, "blkid_probe_set_device", blkid.setDevice) &&
                     Find(library, "blkid_probe_enable_partitions", blkid.enablePartitions) &&
                     Find(library, "blkid_probe_enable_superblocks", blkid.enableSuperblocks) &&
                     Find(library, "blkid_probe_set_superblocks_flags", blkid.setSuperblocksFlags) &&
                     Find(library, "blkid_do_safeprobe", blkid.doSafeprobe) &&
                     Find(library, "blkid_reset_probe", blkid.resetProbe) &&
                     Find(library, "blkid_do_probe", blkid.doProbe) &&
                     Find(library, "blkid_probe_lookup_value", blkid.lookupValue);
    return all ? &blkid : nullptr;
}

}  // namespace

const BlkidLibrary* LoadBlkid() {
    // Initialised once, even with several threads calling; a null result is kept too, so a failed
    // load is not tried again.
    static const BlkidLibrary* const blkid = Open();
    return blkid;
}

}  // namespace host
