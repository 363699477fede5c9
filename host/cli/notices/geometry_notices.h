// The notices about the geometry a run uses, told once the core has settled it: a BIOS
// geometry guessed from the disk's size, a disk larger than the part that can be
// examined (how much is left out and why), a --bios-chs geometry larger than the disk.
#pragma once

#include <string>
#include <vector>

#include "host/cli/notices/notice_sink.h"
#include "host/pc/ata_controller.h"
#include "host/pc/run_observer.h"
#include "host/pc/virtual_pc.h"

namespace host {

class GeometryNotices : public RunObserver {
public:
    // `ata` is the PC's ATA controller, or nullptr when it has none; the notices go to `sink`.
    GeometryNotices(VirtualPc& pc, AtaController* ata, NoticeSink& sink) : pc_(pc), ata_(ata), sink_(sink) {}
    void Run(const platform::RunNote& run) override;

private:
    void BiosDiskNotices(const platform::RunNote& run, const BiosDisk& disk, int number);
    void LeftOut(const platform::RunNote& run, uint64_t sectors, const std::string& path, const std::string& why);

    VirtualPc& pc_;
    AtaController* ata_;
    NoticeSink& sink_;
};

// The sectors of a disk of `sectors` that a run over `run`'s geometry leaves out, when
// they make up at least one cylinder of it (less is the partial last cylinder); else 0.
uint64_t SectorsLeftOut(const platform::RunNote& run, uint64_t sectors);

}  // namespace host
