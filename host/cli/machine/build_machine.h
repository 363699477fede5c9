// The virtual PC a run of the program works on, put together from the command line:
// its disks on the BIOS and the ATA positions, the environment and the command tail.
#pragma once

#include <string>
#include <vector>

#include "host/cli/options/machine_options.h"
#include "host/cli/watch/run_facts.h"
#include "host/pc/ata_controller.h"
#include "host/pc/virtual_pc.h"
#include "host/storage/footprint.h"

namespace host {

struct Machine {
    explicit Machine(const DosConfig& dos) : pc(dos) {}

    VirtualPc pc;
    AtaController* ata = nullptr;  // none without an --ata
    RunFacts facts;                // what was attached where, for the JSON report
    std::vector<DiskFiles> files;  // the files each disk's storage opened, for the outputs refused
    std::vector<std::string> notes;  // what standard error says of the disks attached
};

// Opens every disk of `options` on the machine, hands it the process environment and
// the command tail; false with a one-line `error` when a disk cannot be opened.
bool BuildMachine(const MachineOptions& options, char** environment, Machine& machine, std::string& error);

// The paths of every disk the options attach.
std::vector<std::string> DiskPaths(const MachineOptions& options);

}  // namespace host
