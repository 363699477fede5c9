// What the host command line asked for, as parsed: the machine to build (its disks and
// drives, DOS's settings) and what the program does around the report. Its own header so
// that the parser, the option table and the value parsers share it without using each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/pc/ata_controller.h"
#include "host/pc/bios_disk_services.h"
#include "host/pc/dos_services.h"
#include "host/storage/container_format.h"

namespace host {

struct DiskOption {
    std::string path;
    std::optional<BiosGeometry> chs;
    bool edd = true;
    uint64_t offset = 0;  // sectors of the file before the disk's first
    std::optional<ContainerFormat> format;  // --format: not detected
    std::string mapfile;  // --mapfile: ddrescue's map of the file; empty: none
};

struct AtaOption {
    AtaPosition position = AtaPosition::PM;
    std::string path;
    uint64_t offset = 0;
    std::optional<ContainerFormat> format;
    std::string mapfile;
};

struct MachineOptions {
    std::vector<DiskOption> disks;
    std::vector<AtaOption> ata;
    DosConfig dos;
    bool lfLineEnds = false;  // the report with LF line ends instead of CR LF
    std::string jsonPath;     // where the JSON report goes; empty: none
    std::string mapPath;      // where the disk map (SVG) goes; empty: none
    std::optional<bool> progress;  // the progress line; default: when standard error is a terminal
    std::string commandTail;  // the words after the options, joined by single blanks
    bool deepScan = false;    // --deep: the whole-disk scan tests every sector
    std::vector<std::string> commandWords;  // those words as given
    std::vector<std::string> hints;  // one-line notices for standard error about the command line
    std::string undoPath;     // --undo: where a repair's journal goes (else the current directory)
    bool noUndo = false;      // --no-undo: a repair writes without a journal
    std::string restore;      // --restore: the journal to restore the one --disk from
    bool rebuild = false;     // --rebuild: after the scan, put the disk back together
    bool dryRun = false;      // with --restore or --rebuild: only say what would be written
    bool fileSystems = false;  // --file-systems: say what file system each FAT found belongs to
    std::string recoverDir;    // --recover: where the files of those file systems are copied
    bool recoverDeleted = false;  // --deleted: deleted files too, where their clusters are free
    bool listFiles = false;       // --list: the files of those file systems, not copied
    std::string codePage;         // --codepage: iconv's name of the short names' code page; empty: CP850
    std::vector<SettledGeometry> geometries;  // --geometry: what the user settles for a FAT's file system
    enum class Attached { None, Disk, Ata } lastAttached = Attached::None;  // what --offset and --mapfile apply to
    bool help = false;
    bool version = false;
};

}  // namespace host
