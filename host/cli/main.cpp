// quorvan: the program on Linux, on a virtual PC put together from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "host/pc/ata_controller.h"
#include "host/cli/machine_options.h"
#include "host/cli/message_line.h"
#include "host/pc/program_exit.h"
#include "host/pc/virtual_pc.h"

extern char** environ;

namespace {

void CopyEnvironment(host::VirtualPc& pc) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) pc.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "quorvan: %s\n", host::MessageLine(message).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::MachineOptions options;
    std::string error;
    if (!host::ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
    if (options.help) return std::fputs(host::HELP_TEXT, stdout), 0;
    if (options.version) return std::puts("quorvan 1.22"), 0;

    host::VirtualPc pc(options.dos);
    for (const host::DiskOption& d : options.disks) {
        host::BiosDisk disk;
        if (!disk.image.Open(d.path, error)) return Fail("cannot open " + error);
        disk.chs = d.chs;
        disk.edd = d.edd;
        pc.Bios().Disks().push_back(std::move(disk));
    }
    if (!options.ata.empty()) {
        host::AtaController& ata = host::InstallAtaController(pc);
        for (const host::AtaOption& a : options.ata) {
            host::DiskImage image;
            if (!image.Open(a.path, error)) return Fail("cannot open " + error);
            ata.Attach(a.position, std::move(image));
        }
    }
    CopyEnvironment(pc);
    pc.commandTail = options.commandTail;
    pc.echoOutput = true;
    const int code = host::RunProgram(pc);
    // The report says only how many sectors were written; say why none could be.
    if (!pc.Dos().LockError().empty())
        Fail("the disk could not be opened for writing, nothing was written: " + pc.Dos().LockError());
    return code;
}
