// Puts a scenario together: the disk with its planted content, the virtual PCs that run
// on it (a BIOS disk, an ATA drive, or both for a comparison), and the command tail.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "host/pc/virtual_pc.h"
#include "memory_disk.h"
#include "scenario.h"

namespace fuzzing {

// Moves on one tick after every `readsPerTick` reads (or stands still at 0) and counts
// its reads: a run that reads it past `READ_LIMIT` times does not end. The longest runs
// that end (a scan of 32767 cylinders on an ATA drive, about 260 reads a sector) read
// it some 40 million times.
class CountingClock : public host::Clock {
public:
    static constexpr uint64_t READ_LIMIT = 400'000'000;
    explicit CountingClock(uint32_t readsPerTick) : readsPerTick_(readsPerTick) {}
    uint32_t Ticks() override;

private:
    uint32_t readsPerTick_;
    uint32_t ticks_ = 0;
    uint64_t reads_ = 0;
};

class RunSetup {
public:
    explicit RunSetup(Scenario scenario);
    ~RunSetup();
    RunSetup(const RunSetup&) = delete;
    RunSetup& operator=(const RunSetup&) = delete;

    MemoryDisk& Disk() { return disk_; }
    const Scenario& Scene() const { return s_; }
    bool OnBios() const { return s_.path != PATH_ATA; }
    bool OnAta() const { return s_.path != PATH_BIOS; }

    // A PC with the disk as BIOS disk 1 (stored as the scenario says: read ahead, or as a
    // split raw set) or on its ATA position; nullptr when the disk is refused as an image.
    std::unique_ptr<host::VirtualPc> BiosPc() const;
    std::unique_ptr<host::VirtualPc> AtaPc() const;
    std::string BiosTail() const { return Tail(BiosDiskWord()); }
    std::string AtaTail() const { return Tail(AtaDiskWord()); }

private:
    static Scenario Normalized(Scenario s);
    static uint64_t DiskSectors(const Scenario& s);
    void PlantAll();
    void PlantFatPair(const Plant& plant, uint64_t start);
    void PlantSector(const Plant& plant, uint64_t lba);
    uint64_t Resolve(const Place& place) const;
    std::set<uint64_t> ResolveAll(const std::vector<Place>& places) const;
    std::unique_ptr<host::VirtualPc> NewPc() const;
    std::string BiosDiskWord() const;
    std::string AtaDiskWord() const;
    std::string Tail(const std::string& diskWord) const;

    Scenario s_;
    uint64_t sectors_;
    uint64_t heads_, perTrack_, cylinders_;  // the geometry places are found in
    MemoryDisk disk_;
    uint64_t previousEnd_ = 0;
    std::vector<uint64_t> plantStarts_;
    mutable std::vector<std::string> segments_;  // of a split raw set, removed at the end
};

}  // namespace fuzzing
