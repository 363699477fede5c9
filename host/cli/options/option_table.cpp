/*
 * Turns each host option into a change to one MachineOptions record. OPTIONS pairs an option's
 * name and help text with a handler, and OptionTable hands the rows out, so a caller needs no
 * knowledge of single options. A handler returns true once it has stored its value, or refuses
 * through Fail with a one-line message. Order on the command line matters for the disk settings:
 * --disk and --ata append a record and note it in lastAttached, and --offset, --format and
 * --mapfile then edit that record. The parsing of values is left to the functions of
 * option_values.
 */
#include "host/cli/options/option_table.h"

#include "host/bytes/number_text.h"
#include "host/cli/options/option_values.h"
#include "host/filesystem/find/short_name.h"

namespace host {

namespace {

// Returns false in every case, so that a handler can set its message and refuse in a single return
// statement. Any earlier text in `error` is replaced.
bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// The flag handlers return the value of the assignment itself, which is true, so setting the flag
// and reporting success are one expression. A repeated flag changes nothing.
bool Help(const std::string&, MachineOptions& o, std::string&) { return o.help = true; }
bool ShowVersion(const std::string&, MachineOptions& o, std::string&) { return o.version = true; }
bool WindowsNt(const std::string&, MachineOptions& o, std::string&) { return o.dos.windowsNt = true; }
bool LfLineEnds(const std::string&, MachineOptions& o, std::string&) { return o.lfLineEnds = true; }
bool Deep(const std::string&, MachineOptions& o, std::string&) { return o.deepScan = true; }

// The path is stored unopened and unchecked. An empty one is not refused, and leaves jsonPath as
// it is when no report is asked for.
bool Json(const std::string& path, MachineOptions& o, std::string&) {
    o.jsonPath = path;
    return true;
}

bool Map(const std::string& path, MachineOptions& o, std::string&) {
    o.mapPath = path;
    return true;
}

// The field is an optional, so the assignment yields the optional and not a bool; the star reads
// back the true just stored. Unset stays distinct from both settings, and of --progress and
// --no-progress the later one wins.
bool Progress(const std::string&, MachineOptions& o, std::string&) { return *(o.progress = true); }
// Here the stored value is false, so it is negated: without the "!" the handler would report
// failure each time it is used.
bool NoProgress(const std::string&, MachineOptions& o, std::string&) { return !*(o.progress = false); }

bool Disk(const std::string& path, MachineOptions& o, std::string& error) {
    // Tested before the record is added, so a refused disk leaves the list and lastAttached as
    // they were.
    if (o.disks.size() == MAX_BIOS_DISKS) return Fail(error, "at most 4 BIOS disks can be attached");
    DiskOption disk;
    disk.path = path;
    o.disks.push_back(disk);
    // Set only after the push, which gives the rule the later handlers lean on: when lastAttached
    // is Disk, disks is not empty and back() is valid.
    o.lastAttached = MachineOptions::Attached::Disk;
    return true;
}

bool Offset(const std::string& value, MachineOptions& o, std::string& error) {
    // Picks the field of the record attached last, or null when nothing is attached yet. With
    // "--disk a --ata PM=b --offset 63" the offset goes to b and a keeps 0. The pointer leads into
    // a vector element, so it must not be kept past this call: a later push_back may move the
    // elements.
    uint64_t* offset = o.lastAttached == MachineOptions::Attached::Disk ? &o.disks.back().offset
                       : o.lastAttached == MachineOptions::Attached::Ata ? &o.ata.back().offset
                                                                         : nullptr;
    if (offset == nullptr) return Fail(error, "--offset must follow a --disk or --ata");
    // ParseOffset writes its result only on success, so a malformed value leaves the earlier
    // offset alone. A second --offset for the same disk replaces the first.
    if (!ParseOffset(value, *offset))
        return Fail(error, "malformed offset '" + value + "' (sectors, or bytes with B, K, M, G or T: whole 512-byte sectors)");
    return true;
}

// The format of the disk attached last, in place of the one its content suggests.
bool Format(const std::string& value, MachineOptions& o, std::string& error) {
    std::optional<ContainerFormat>* format = o.lastAttached == MachineOptions::Attached::Disk ? &o.disks.back().format
                                             : o.lastAttached == MachineOptions::Attached::Ata ? &o.ata.back().format
                                                                                               : nullptr;
    if (format == nullptr) return Fail(error, "--format must follow a --disk or --ata");
    // Parsed into a local first, so that the record's format stays unset, and thus left to
    // detection, unless the name is known.
    ContainerFormat named = ContainerFormat::None;
    if (!ContainerNamed(value, named))
        return Fail(error, "--format " + value + ": raw, ewf, vmdk, vhd, vhdx, qcow, vdi, qed or split");
    *format = named;
    return true;
}

bool Mapfile(const std::string& path, MachineOptions& o, std::string& error) {
    std::string* mapfile = o.lastAttached == MachineOptions::Attached::Disk ? &o.disks.back().mapfile
                           : o.lastAttached == MachineOptions::Attached::Ata ? &o.ata.back().mapfile
                                                                             : nullptr;
    if (mapfile == nullptr) return Fail(error, "--mapfile must follow a --disk or --ata");
    // An empty mapfile means that none was given, so an empty name must be refused here; stored,
    // it would also slip past the test for a second one.
    if (path.empty()) return Fail(error, "--mapfile needs a file");
    // The test is per record, so "--disk a --mapfile m --disk b --mapfile n" is accepted, while
    // two mapfiles after the same disk are not.
    if (!mapfile->empty()) return Fail(error, "--mapfile given twice for one disk");
    *mapfile = path;
    return true;
}

// Assigning a string yields a string, which is no bool, hence the comma and the explicit true.
bool Undo(const std::string& path, MachineOptions& o, std::string&) { return o.undoPath = path, true; }
bool NoUndo(const std::string&, MachineOptions& o, std::string&) { return o.noUndo = true; }
bool Restore(const std::string& path, MachineOptions& o, std::string&) { return o.restore = path, true; }
// Only a flag is set, with no look at --restore or --rebuild, so it may stand before or after
// them.
bool DryRun(const std::string&, MachineOptions& o, std::string&) { return o.dryRun = true; }
bool Rebuild(const std::string&, MachineOptions& o, std::string&) { return o.rebuild = true; }

bool FileSystems(const std::string&, MachineOptions& o, std::string&) { return o.fileSystems = true; }
bool List(const std::string&, MachineOptions& o, std::string&) { return o.listFiles = true; }
bool Deleted(const std::string&, MachineOptions& o, std::string&) { return o.recoverDeleted = true; }

// A number is an OEM code page (850: CP850); anything else an iconv name as it stands.
bool CodePage(const std::string& value, MachineOptions& o, std::string& error) {
    // The test for empty is needed because the search for a non-digit finds nothing in an empty
    // string either, which would turn it into the bare name "CP".
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    const std::string name = number ? "CP" + value : value;
    // The name is checked while the command line is read, so a wrong one is reported at once and
    // codePage keeps its earlier value. "437" is looked up and stored as "CP437".
    if (!KnownCodePage(name)) return Fail(error, "--codepage " + value + ": iconv knows no such code page (try 437 or 850)");
    o.codePage = name;
    return true;
}

bool Recover(const std::string& dir, MachineOptions& o, std::string& error) {
    // An empty folder name could not be told from recoverDir's default, the option not given.
    if (dir.empty()) return Fail(error, "--recover needs a folder");
    o.recoverDir = dir;
    return true;
}

bool Geometry(const std::string& value, MachineOptions& o, std::string& error) {
    SettledGeometry settled;
    if (!ParseSettledGeometry(value, settled))
        return Fail(error, "malformed geometry '" + value + "' (LBA:cluster=N[,root=M][,start=S] or LBA:start=S: LBA of FAT copy 1, N sectors a cluster 1 to 128, M root entries, S the first sector)");
    // Entries are keyed by the parsed sector number and not by the text, so "063:cluster=4" and
    // "63:cluster=8" count as the same FAT and the second is refused. Different FATs may each have
    // an entry.
    for (const SettledGeometry& g : o.geometries)
        if (g.fat1Lba == settled.fat1Lba) return Fail(error, "--geometry is given twice for the FAT at sector " + Grouped(g.fat1Lba));
    o.geometries.push_back(settled);
    return true;
}

bool NoEdd(const std::string&, MachineOptions& o, std::string& error) {
    // EDD belongs to BIOS disks alone, so this goes by the disk list and not by lastAttached: in
    // "--disk a --ata PM=b --no-edd" it still applies to a.
    if (o.disks.empty()) return Fail(error, "--no-edd must follow a --disk");
    o.disks.back().edd = false;
    return true;
}

bool BiosChs(const std::string& value, MachineOptions& o, std::string& error) {
    if (o.disks.empty()) return Fail(error, "--bios-chs must follow a --disk");
    BiosGeometry g;
    // Filled in a local, so chs stays unset, and the geometry comes from the disk's size, unless
    // the whole value is good. Like --no-edd, it goes to the last BIOS disk even when an ATA drive
    // came after it.
    if (!ParseChs(value, g)) return Fail(error, "malformed geometry '" + value + "' (C/H/S: C >= 1, H 1-256, S 0-63)");
    o.disks.back().chs = g;
    return true;
}

bool Ata(const std::string& value, MachineOptions& o, std::string& error) {
    AtaOption ata;
    if (!ParseAtaOption(value, ata))
        return Fail(error, "malformed ATA drive '" + value + "' (POS=PATH, POS one of PM, PS, SM, SS)");
    // One drive to a position; this test also bounds the list, which is why there is no count
    // limit as for BIOS disks.
    for (const AtaOption& other : o.ata)
        if (other.position == ata.position) return Fail(error, "ATA position " + value.substr(0, 2) + " given twice");
    o.ata.push_back(ata);
    o.lastAttached = MachineOptions::Attached::Ata;
    return true;
}

// Shared by --dos and --windows; `option` serves only the message. The answer is set only from a
// version that parsed, so an unset one keeps meaning that the option was not given.
bool AnswerVersion(const std::string& value, const char* option, std::optional<Version>& answer, std::string& error) {
    Version v;
    if (!ParseVersion(value, v)) return Fail(error, "malformed version '" + value + "' for " + option + " (X.YY)");
    answer = v;
    return true;
}

bool Dos(const std::string& value, MachineOptions& o, std::string& error) {
    return AnswerVersion(value, "--dos", o.dos.dos, error);
}

bool Windows(const std::string& value, MachineOptions& o, std::string& error) {
    return AnswerVersion(value, "--windows", o.dos.windows, error);
}

// The rows are filled by position, so they must keep the field order of OptionEntry, including the
// 0 for no short name. The order of the rows has no bearing on which disk a setting applies to;
// that follows from the order of the handlers' calls.
const OptionEntry OPTIONS[] = {
    {"disk", 0, "PATH", "attach PATH (image file, block device or container) as the next\n"
                        "BIOS hard disk (1 to 4)", Disk},
    {"bios-chs", 0, "C/H/S", "BIOS geometry of the disk attached last (default: from its size)", BiosChs},
    {"no-edd", 0, nullptr, "the disk attached last has no EDD services", NoEdd},
    {"ata", 0, "POS=PATH", "attach PATH on an ATA position, driven through the ports:\n"
                           "PM, PS, SM, SS (primary/secondary channel, master/slave)", Ata},
    {"offset", 0, "N", "the disk attached last starts N sectors into its file\n"
                       "(N with B, K, M, G or T: bytes)", Offset},
    {"format", 0, "NAME", "the disk attached last is NAME (raw, ewf, vmdk, vhd, vhdx, qcow,\n"
                          "vdi, qed, split), whatever its first bytes suggest", Format},
    {"mapfile", 0, "FILE", "the disk attached last is an image GNU ddrescue made: the sectors\n"
                           "its mapfile FILE does not mark finished (+) fail to read", Mapfile},
    {"undo", 0, "FILE", "the undo journal of a repair or a rebuild goes to FILE\n"
                        "(default: a new file in the current directory)", Undo},
    {"no-undo", 0, nullptr, "a repair writes without an undo journal", NoUndo},
    {"restore", 0, "JOURNAL", "write back every sector JOURNAL saved to the --disk, then stop", Restore},
    {"rebuild", 0, nullptr, "after the scan of a BIOS disk, write back its partition table,\n"
                            "boot sectors and FATs from the file systems found (undoably)", Rebuild},
    {"dry-run", 0, nullptr, "with --restore or --rebuild: only say what it would write", DryRun},
    {"dos", 0, "X.YY", "the true DOS version to answer (default: none)", Dos},
    {"windows", 0, "X.YY", "the Windows version to answer (default: none)", Windows},
    {"windows-nt", 0, nullptr, "answer as Windows NT does", WindowsNt},
    {"deep", 0, nullptr, "the whole-disk scan tests every sector of a BIOS disk for a FAT,\n"
                         "not only the four per cylinder where DOS puts one", Deep},
    {"lf", 0, nullptr, "write the report with LF line ends (for grep and awk) instead of CR LF", LfLineEnds},
    {"json", 0, "FILE", "write a JSON report of the run to FILE when it ends", Json},
    {"map", 0, "FILE", "draw the disk and the damage of each FAT found as an SVG picture\n"
                       "in FILE when the run ends", Map},
    {"file-systems", 0, nullptr, "after the report, say on standard error (and in --json) what file\n"
                                 "system each FAT found belongs to, and how that was found", FileSystems},
    {"recover", 0, "DIR", "after the report, copy every file of those file systems into\n"
                          "DIR/<LBA of FAT copy 1>/ (DIR new or empty; the disk is only read)", Recover},
    {"list", 0, nullptr, "after the report, list the files of those file systems on standard\n"
                         "error (path, size, time, state; and in --json), copying nothing", List},
    {"deleted", 0, nullptr, "with --recover or --list: deleted files whose clusters are still\n"
                            "free too (into DIR/<LBA>.deleted/)", Deleted},
    {"codepage", 0, "N", "with --recover or --list: the DOS code page of short names (default 850)", CodePage},
    {"deleted", 0, nullptr, "with --recover: deleted files whose clusters are still free too,\n"
                            "into DIR/<LBA>.deleted/", Deleted},
    {"geometry", 0, "LBA:G", "the file system of the FAT whose copy 1 is at LBA, where its boot\n"
                             "sector is gone and several fit: G is cluster=N[,root=M][,start=S],\n"
                             "or start=S alone where only the start is not pinned down", Geometry},
    {"progress", 0, nullptr, "show a progress line on standard error (default: when it is a terminal)", Progress},
    {"no-progress", 0, nullptr, "show no progress line", NoProgress},
    {"help", 'h', nullptr, "show this text and exit", Help},
    {"version", 'V', nullptr, "show the version and exit", ShowVersion},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run, and it carries the row
// count, so no end marker is needed.
std::span<const OptionEntry> OptionTable() { return OPTIONS; }

}  // namespace host
