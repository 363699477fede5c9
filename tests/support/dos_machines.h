// Runs of QUORVAN.COM on machines this project did not write, DOSBox and QEMU with
// SeaBIOS, and of the host program on the virtual PC that answers like them, each
// giving the report bytes and the exit code.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/bios_disk_services.h"
#include "host/pc/dos_services.h"
#include "test_support.h"

namespace dos_machines {

using Environment = std::map<std::string, std::string>;

struct Report {
    std::string output;
    int code = -1;  // -1: the machine did not end the program
    std::string log;  // what the machine said besides, for a failed comparison
};

using TempDir = testing_support::TempFolder;

// The DOS programs of the build: the system itself, the platform probe and the ATA
// register probe.
std::string QuorvanCom();
std::string ProbeCom();
std::string AtaProbeCom();
// What the probe prints when every check passes.
extern const char PROBE_PASSED[];

// The programs an emulator run needs that this machine lacks, as a skip message;
// empty when all are there.
std::string MissingForDosbox();
std::string MissingForQemu();

// DOSBox: its DOS 5.00 and its BIOS, which has no EDD and no ATA ports; the images
// are attached as hard disks 1, 2, ... with the given BIOS geometry.
struct DosboxDisk {
    std::string path;
    host::BiosGeometry chs;
};
Report RunInDosbox(const std::vector<DosboxDisk>& disks, const std::string& tail,
                   const std::string& program = QuorvanCom());

// QEMU's PC with SeaBIOS, its IDE controller and no DOS: a boot sector loads the
// program and answers its DOS calls (true version 6.22; Windows only when given).
struct QemuMachine {
    std::map<int, std::string> ide;  // position 0 to 3 (PM, PS, SM, SS) to image
    Environment environment;
    std::optional<host::Version> windows;
    std::string program = QuorvanCom();
};
Report RunInQemu(const QemuMachine& machine, const std::string& tail);

// The host program with `options` before the command words, `environment` its only one.
Report RunOnHost(const std::vector<std::string>& options, const std::string& tail,
                 const Environment& environment = {});

}  // namespace dos_machines
