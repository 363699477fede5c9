// The host command line: machine options first, then the words DOS would hand over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/pc/ata_controller.h"
#include "host/pc/bios_disk_services.h"
#include "host/pc/dos_services.h"

namespace host {

struct DiskOption {
    std::string path;
    std::optional<BiosGeometry> chs;
    bool edd = true;
    uint64_t offset = 0;  // sectors of the file before the disk's first
};

struct AtaOption {
    AtaPosition position = AtaPosition::PM;
    std::string path;
    uint64_t offset = 0;
};

struct MachineOptions {
    std::vector<DiskOption> disks;
    std::vector<AtaOption> ata;
    DosConfig dos;
    std::string commandTail;  // the words after the options, joined by single blanks
    std::string undoPath;     // --undo: where a repair's journal goes (else the current directory)
    bool noUndo = false;      // --no-undo: a repair writes without a journal
    std::string restore;      // --restore: the journal to restore the one --disk from
    bool dryRun = false;
    enum class Attached { None, Disk, Ata } lastAttached = Attached::None;  // for --offset
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on a bad option or value returns false and sets a one-line `error`.
bool ParseMachineOptions(const std::vector<std::string>& args, MachineOptions& options, std::string& error);

// "X.YY": major 0 to 255, a minor of two or three digits, 0 to 255.
bool ParseVersion(const std::string& text, Version& version);
// "C/H/S": 1 or more cylinders, 1 to 256 heads, 0 to 63 sectors.
bool ParseChs(const std::string& text, BiosGeometry& geometry);

// "N" sectors, or "N" with B, K or M for bytes (a whole number of 512-byte sectors).
bool ParseOffset(const std::string& text, uint64_t& sectors);

// "POS=PATH", POS one of PM, PS, SM, SS.
bool ParseAtaOption(const std::string& text, AtaOption& option);

extern const char HELP_TEXT[];

}  // namespace host
