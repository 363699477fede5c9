/*
 * Finds the attached disk a run worked on, by its index among the BIOS disks or the ATA drives.
 */
#include "host/cli/watch/run_facts.h"

namespace host {

// The pointer leads into `facts` and is good only while that lives; an ATA slot within range may
// still be empty.
const AttachedDisk* DiskOf(const platform::RunNote& run, const RunFacts& facts) {
    const size_t index = DiskIndex(run);
    if (IsBiosRun(run)) return index < facts.biosDisks.size() ? &facts.biosDisks[index] : nullptr;
    return index < facts.ataDrives.size() && facts.ataDrives[index] ? &*facts.ataDrives[index] : nullptr;
}

}  // namespace host
