/*
 * Defines the command line options as a table whose rows tie a name and its help text to a
 * handler. A handler stores its value in MachineOptions and returns true, or sets the error text
 * and returns false. Handlers run against the options gathered so far, so order matters:
 * --bios-chs and --no-edd change the disk attached last and are refused before the first --disk.
 */
#include "host/cli/option_table.h"

namespace host {

namespace {

// The result is false in every case, so a handler can set its message and give up in one return
// statement.
bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// The assignment yields true, which serves as the handler's success result; the three below do the
// same.
bool Help(const std::string&, MachineOptions& o, std::string&) { return o.help = true; }
bool ShowVersion(const std::string&, MachineOptions& o, std::string&) { return o.version = true; }
bool WindowsNt(const std::string&, MachineOptions& o, std::string&) { return o.dos.windowsNt = true; }
bool LfLineEnds(const std::string&, MachineOptions& o, std::string&) { return o.lfLineEnds = true; }

bool Json(const std::string& path, MachineOptions& o, std::string&) {
    o.jsonPath = path;
    return true;
}

// The assignment yields the optional and * reads the true just stored. Left unset, progress keeps
// its third meaning, the default.
bool Progress(const std::string&, MachineOptions& o, std::string&) { return *(o.progress = true); }
// The stored false is negated, because returning it would report the option as failed.
bool NoProgress(const std::string&, MachineOptions& o, std::string&) { return !*(o.progress = false); }

bool Disk(const std::string& path, MachineOptions& o, std::string& error) {
    // Tested before the disk is added, so the fourth --disk passes and a fifth is refused.
    if (o.disks.size() == MAX_BIOS_DISKS) return Fail(error, "at most 4 BIOS disks can be attached");
    // Starts with no geometry given and EDD on, until a later --bios-chs or --no-edd changes this
    // entry.
    o.disks.push_back({path, std::nullopt, true});
    return true;
}

bool NoEdd(const std::string&, MachineOptions& o, std::string& error) {
    // back() on an empty list would be undefined.
    if (o.disks.empty()) return Fail(error, "--no-edd must follow a --disk");
    o.disks.back().edd = false;
    return true;
}

bool BiosChs(const std::string& value, MachineOptions& o, std::string& error) {
    if (o.disks.empty()) return Fail(error, "--bios-chs must follow a --disk");
    // Parsed into a local first, so a malformed value leaves the disk's geometry as it was.
    BiosGeometry g;
    if (!ParseChs(value, g)) return Fail(error, "malformed geometry '" + value + "' (C/H/S: C >= 1, H 1-256, S 0-63)");
    o.disks.back().chs = g;
    return true;
}

bool Ata(const std::string& value, MachineOptions& o, std::string& error) {
    AtaOption ata;
    if (!ParseAtaOption(value, ata))
        return Fail(error, "malformed ATA drive '" + value + "' (POS=PATH, POS one of PM, PS, SM, SS)");
    // A position takes one drive: PM=a followed by PM=b is refused, while PM=a and PS=b both stay.
    // The message takes the position from the first two characters of the value.
    for (const AtaOption& other : o.ata)
        if (other.position == ata.position) return Fail(error, "ATA position " + value.substr(0, 2) + " given twice");
    o.ata.push_back(ata);
    return true;
}

// Shared by --dos and --windows; `option` serves only the message. The answer is set once the
// value has parsed, so it stays unset, meaning none, after a failure.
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

// A row holds the long name, the short letter or 0, the name of the value or nullptr for an option
// that takes none, the help text and the handler.
const OptionEntry OPTIONS[] = {
    {"disk", 0, "PATH", "attach PATH (image file or block device) as the next BIOS hard disk (1 to 4)", Disk},
    {"bios-chs", 0, "C/H/S", "BIOS geometry of the disk attached last (default: from its size)", BiosChs},
    {"no-edd", 0, nullptr, "the disk attached last has no EDD services", NoEdd},
    {"ata", 0, "POS=PATH", "attach PATH on an ATA position, driven through the ports:\n"
                           "PM, PS, SM, SS (primary/secondary channel, master/slave)", Ata},
    {"dos", 0, "X.YY", "the true DOS version to answer (default: none)", Dos},
    {"windows", 0, "X.YY", "the Windows version to answer (default: none)", Windows},
    {"windows-nt", 0, nullptr, "answer as Windows NT does", WindowsNt},
    {"lf", 0, nullptr, "write the report with LF line ends (for grep and awk) instead of CR LF", LfLineEnds},
    {"json", 0, "FILE", "write a JSON report of the run to FILE when it ends", Json},
    {"progress", 0, nullptr, "show a progress line on standard error (default: when it is a terminal)", Progress},
    {"no-progress", 0, nullptr, "show no progress line", NoProgress},
    {"help", 'h', nullptr, "show this text and exit", Help},
    {"version", 'V', nullptr, "show the version and exit", ShowVersion},
};

}  // namespace

// The span points into a static array, so it stays valid for the whole run.
std::span<const OptionEntry> OptionTable() { return OPTIONS; }

}  // namespace host
