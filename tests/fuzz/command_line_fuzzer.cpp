// The host command line: the input is an argument vector (words separated by NUL bytes).
// Any vector gives a run, a one-line message, or the help or version; parsing it twice
// gives the same result, as parsing keeps no state between calls. A run attaches, in
// place of every path named, a small disk in memory holding one FAT pair (a repair writes
// without a journal: no file is made).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/notices/notice_sink.h"
#include "host/cli/notices/storage_words.h"
#include "host/pc/ata_controller.h"
#include "host/pc/run_program.h"
#include "memory_disk.h"
#include "report_checks.h"
#include "run_setup.h"

namespace fuzzing {

namespace {

constexpr uint64_t DISK_SECTORS = 12 * 1008;
constexpr uint64_t FAT_START = 2 * 1008 + 1;  // 2/0/2
constexpr uint32_t FAT_SIZE = 4;

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    if (size == 0) args.clear();
    return args;
}

struct Parsed {
    bool ok = false;
    std::string error;
    host::MachineOptions options;
};

Parsed Parse(const std::vector<std::string>& args) {
    Parsed p;
    p.ok = host::ParseMachineOptions(args, p.options, p.error);
    return p;
}

std::string Describe(const Parsed& p) {
    std::string text = p.ok ? "ok" : "error '" + p.error + "'";
    const host::MachineOptions& o = p.options;
    text += " help " + std::to_string(o.help) + " version " + std::to_string(o.version);
    for (const host::DiskOption& d : o.disks) text += " disk '" + d.path + "'@" + std::to_string(d.offset);
    for (const host::AtaOption& a : o.ata) text += " ata '" + a.path + "'@" + std::to_string(a.offset);
    text += " words " + std::to_string(o.commandWords.size()) + " hints " + std::to_string(o.hints.size());
    text += " restore '" + o.restore + "' undo '" + o.undoPath + "' " + std::to_string(o.noUndo) + std::to_string(o.dryRun);
    return text + std::to_string(o.lfLineEnds) + " tail '" + o.commandTail + "'";
}

void PlantFat(MemoryDisk& disk) {
    for (uint32_t i = 0; i < 2 * FAT_SIZE; ++i) {
        Sector s{};
        for (size_t b = 0; b < s.size(); b += 2) s[b] = static_cast<uint8_t>(i % FAT_SIZE + b / 2 + 1);
        if (i % FAT_SIZE == 0) s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF, s[3] = 0xFF;
        if (i == 1) s.fill(0xF6);
        disk.Write(FAT_START + i, s);
    }
}

// A disk opened at an offset beyond its end is refused as the program refuses it.
bool OpenAt(const MemoryDisk& disk, uint64_t offset, host::DiskStack& storage, const std::string& args) {
    host::StorageError why;
    if (storage.Open(disk.Path(), offset, why)) return true;
    const std::string error = host::StorageErrorText(why);
    Require(!error.empty() && host::MessageLine(error).find_first_of("\r\n") == std::string::npos,
            "a disk refused gets a one-line message", args + "\n" + error);
    return false;
}

void RunMachine(const host::MachineOptions& options, const std::string& args) {
    MemoryDisk disk(DISK_SECTORS);
    PlantFat(disk);
    host::VirtualPc pc(options.dos);
    pc.SetClock(std::make_unique<CountingClock>(16));
    for (const host::DiskOption& d : options.disks) {
        host::BiosDisk bios;
        if (!OpenAt(disk, d.offset, bios.storage, args)) return;
        bios.chs = d.chs;
        bios.edd = d.edd;
        pc.Bios().Disks().push_back(std::move(bios));
    }
    if (!options.ata.empty()) {
        host::AtaController& ata = host::InstallAtaController(pc);
        for (const host::AtaOption& a : options.ata) {
            host::DiskStack storage;
            if (!OpenAt(disk, a.offset, storage, args)) return;
            ata.Attach(a.position, std::move(storage));
        }
    }
    pc.commandTail = options.commandTail;
    const int code = host::RunProgram(pc);
    const std::string where = args + "\nexit " + std::to_string(code) + ", report:\n" + pc.output;
    Require(code == 0 || code == 1 || code == 3, "a run ends with exit code 0, 1 or 3", where);
    Require(EveryLineEndsInCrLf(pc.output), "every line ends in CR LF", where);
}

}  // namespace

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    const std::vector<std::string> args = Arguments(data, size);
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "] ";
    const Parsed first = Parse(args);
    const Parsed second = Parse(args);
    Require(Describe(first) == Describe(second), "parsing keeps no state between calls",
            shown + "\n" + Describe(first) + "\n" + Describe(second));
    if (!first.ok) {
        const std::string line = host::MessageLine(first.error);
        Require(!line.empty() && line.find_first_of("\r\n\x1B") == std::string::npos,
                "a refused command line gets a one-line message", shown + "\n" + line);
        return 0;
    }
    // --restore works on the files named, which a fuzz target leaves alone.
    if (first.options.help || first.options.version || !first.options.restore.empty()) return 0;
    Require(first.options.disks.size() <= 4 && first.options.commandTail.size() <= 126,
            "an accepted command line fits the machine", shown + "\n" + Describe(first));
    RunMachine(first.options, shown);
    return 0;
}
