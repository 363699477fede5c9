/*
 * Turns the argument words into a MachineOptions. ParseMachineOptions hands each leading option to
 * ApplyOption, joins the remaining words into the command tail and checks the combinations at the
 * end. Order matters on the command line: --bios-chs and --no-edd change the BIOS disk added last,
 * while --offset changes the disk added last of either kind, which lastAttached remembers. The
 * small parsers for versions, geometries, offsets and ATA drives answer true or false, and
 * ApplyOption words the error.
 */
#include "host/cli/machine_options.h"

#include <cstdint>

namespace host {

namespace {

constexpr size_t MAX_COMMAND_TAIL = 126;  // what fits a DOS command tail before its CR

// Decimal digits only, no sign, at most `limit` (and at most 15 digits).
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    // Fifteen digits stay below 10^15, so the sum below cannot overflow 64 bits. Leading zeros
    // count as digits.
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The value is already stored when the limit fails, so callers may use it only after true.
    return value <= limit;
}

// Gives one part more than there are separators, empty ones included: "1//63" becomes "1", "" and
// "63", and ParseUnsigned then refuses the empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The pointer leads into a vector element, so it holds only until the next disk is attached.
// back() has an element to return because lastAttached is set right after a push_back; null means
// nothing was attached yet.
uint64_t* LastOffset(MachineOptions& options) {
    switch (options.lastAttached) {
        case MachineOptions::Attached::Disk: return &options.disks.back().offset;
        case MachineOptions::Attached::Ata: return &options.ata.back().offset;
        case MachineOptions::Attached::None: break;
    }
    return nullptr;
}

// Options that only make sense together, checked once all are read.
bool CheckCombinations(const MachineOptions& options, std::string& error) {
    // The comma operator stores the message first and then returns false; the same form serves for
    // the errors below.
    if (!options.undoPath.empty() && options.noUndo) return error = "--undo and --no-undo exclude each other", false;
    if (options.dryRun && options.restore.empty()) return error = "--dry-run goes with --restore", false;
    // The count is tested before disks[0] is read, so an empty list never reaches the index.
    // Restore in the main program relies on this check when it takes disks[0].
    if (!options.restore.empty() && (options.disks.size() != 1 || !options.ata.empty() || !options.commandTail.empty() ||
                                     options.disks[0].offset != 0))
        return error = "--restore JOURNAL takes one --disk PATH and nothing else but --dry-run", false;
    return true;
}

// Moves i onto the value, so the caller's loop then steps past both words. The next word is taken
// whatever it looks like, even when it starts with dashes.
bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string& value, std::string& error) {
    if (i + 1 >= args.size()) {
        error = "option " + args[i] + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

bool ApplyOption(const std::vector<std::string>& args, size_t& i, MachineOptions& options, std::string& error) {
    // A reference to the element, not to the index: it still names the option after TakeValue has
    // moved i, as the comparisons and messages below need.
    const std::string& option = args[i];
    std::string value;
    // The assignment yields true, so one line sets the flag and reports success. Parsing goes on
    // afterwards, and a bad option later in the line still fails.
    if (option == "--help") return options.help = true;
    if (option == "--version") return options.version = true;
    if (option == "--windows-nt") return options.dos.windowsNt = true;
    if (option == "--no-edd") {
        if (options.disks.empty()) return error = "--no-edd must follow a --disk", false;
        // The assignment yields false, negated here to report success.
        return !(options.disks.back().edd = false);
    }
    if (option == "--disk") {
        if (!TakeValue(args, i, value, error)) return false;
        // The message spells out the limit, so it has to change together with MAX_BIOS_DISKS.
        if (options.disks.size() == MAX_BIOS_DISKS) return error = "at most 4 BIOS disks can be attached", false;
        // No geometry and EDD on; the offset keeps its default of 0 until an --offset follows.
        options.disks.push_back({value, std::nullopt, true});
        options.lastAttached = MachineOptions::Attached::Disk;
        return true;
    }
    if (option == "--offset") {
        if (!TakeValue(args, i, value, error)) return false;
        uint64_t* offset = LastOffset(options);
        if (offset == nullptr) return error = "--offset must follow a --disk or --ata", false;
        // ParseOffset writes through the pointer only when it succeeds, so a malformed value
        // leaves the disk's offset as it was.
        if (!ParseOffset(value, *offset))
            return error = "malformed offset '" + value + "' (sectors, or bytes with B, K or M: whole 512-byte sectors)", false;
        return true;
    }
    if (option == "--undo" || option == "--restore") {
        if (!TakeValue(args, i, value, error)) return false;
        (option == "--undo" ? options.undoPath : options.restore) = value;
        return true;
    }
    if (option == "--no-undo") return options.noUndo = true;
    if (option == "--dry-run") return options.dryRun = true;
    if (option == "--bios-chs") {
        if (!TakeValue(args, i, value, error)) return false;
        if (options.disks.empty()) return error = "--bios-chs must follow a --disk", false;
        BiosGeometry g;
        if (!ParseChs(value, g)) return error = "malformed geometry '" + value + "' (C/H/S: C >= 1, H 1-256, S 0-63)", false;
        options.disks.back().chs = g;
        return true;
    }
    if (option == "--ata") {
        if (!TakeValue(args, i, value, error)) return false;
        AtaOption ata;
        if (!ParseAtaOption(value, ata)) return error = "malformed ATA drive '" + value + "' (POS=PATH, POS one of PM, PS, SM, SS)", false;
        // Each position holds one drive. BuildMachine files the drive's facts under its position,
        // and a second one would replace the first.
        for (const AtaOption& other : options.ata)
            if (other.position == ata.position) return error = "ATA position " + value.substr(0, 2) + " given twice", false;
        options.ata.push_back(ata);
        options.lastAttached = MachineOptions::Attached::Ata;
        return true;
    }
    if (option == "--dos" || option == "--windows") {
        if (!TakeValue(args, i, value, error)) return false;
        Version v;
        if (!ParseVersion(value, v)) return error = "malformed version '" + value + "' for " + option + " (X.YY)", false;
        (option == "--dos" ? options.dos.dos : options.dos.windows) = v;
        return true;
    }
    error = "unknown option " + option;
    return false;
}

}  // namespace

bool ParseVersion(const std::string& text, Version& version) {
    const auto parts = Split(text, '.');
    uint64_t major = 0, minor = 0;
    // The minor needs two or three digits: "6.22" gives 6 and 22, and so does "6.022", while "6.2"
    // is refused.
    if (parts.size() != 2 || parts[1].size() < 2 || parts[1].size() > 3) return false;
    if (!ParseUnsigned(parts[0], 255, major) || !ParseUnsigned(parts[1], 255, minor)) return false;
    version = {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    return true;
}

bool ParseChs(const std::string& text, BiosGeometry& geometry) {
    const auto parts = Split(text, '/');
    uint64_t c = 0, h = 0, s = 0;
    // The limits are checked before the casts below, so no number is cut when narrowed to 32 bits.
    // Zero sectors pass, zero cylinders or heads do not.
    if (parts.size() != 3 || !ParseUnsigned(parts[0], 0xFFFFFFFFu, c) || !ParseUnsigned(parts[1], 256, h) ||
        !ParseUnsigned(parts[2], 63, s) || c == 0 || h == 0)
        return false;
    geometry = {static_cast<uint32_t>(c), static_cast<uint32_t>(h), static_cast<uint32_t>(s)};
    return true;
}

bool ParseOffset(const std::string& text, uint64_t& sectors) {
    // Room for the 15 digits ParseUnsigned accepts and one unit letter.
    if (text.empty() || text.size() > 16) return false;
    const char unit = text.back();
    // Zero stands for no unit. A lower-case k is no unit either; it stays in the text and fails as
    // a non-digit.
    const uint64_t scale = unit == 'B' ? 1 : unit == 'K' ? 1024 : unit == 'M' ? 1024 * 1024 : 0;
    uint64_t n = 0;
    if (!ParseUnsigned(scale == 0 ? text : text.substr(0, text.size() - 1), uint64_t{1} << 44, n)) return false;
    if (scale == 0) return sectors = n, true;
    // Bytes must come to whole sectors: "32256B" gives 63 and "1M" gives 2048, but "513B" is
    // refused.
    if ((n * scale) % SECTOR_BYTES != 0) return false;
    sectors = n * scale / SECTOR_BYTES;
    return true;
}

bool ParseAtaOption(const std::string& text, AtaOption& option) {
    const size_t equals = text.find('=');
    // Splits at the first '=', so the path may contain more of them, but it may not be empty.
    if (equals == std::string::npos || equals + 1 == text.size()) return false;
    // Set before the position is checked, so on false the option may be half filled; ApplyOption
    // drops its local copy then.
    option.path = text.substr(equals + 1);
    return ParseAtaPosition(text.substr(0, equals), option.position);
}

bool ParseMachineOptions(const std::vector<std::string>& args, MachineOptions& options, std::string& error) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        // A bare "--" is swallowed and ends the options, which lets the tail begin with a word
        // that itself starts with "--".
        if (args[i] == "--") {
            ++i;
            break;
        }
        // Matches at the start only. The first word without two dashes begins the tail, and
        // options after it are no longer recognized.
        if (args[i].rfind("--", 0) != 0) break;
        if (!ApplyOption(args, i, options, error)) return false;
    }
    for (; i < args.size(); ++i) {
        // The blank goes between words only: 1, 0, 1 and 63 become "1 0 1 63", 8 characters
        // towards the limit.
        if (!options.commandTail.empty()) options.commandTail += ' ';
        options.commandTail += args[i];
    }
    if (options.commandTail.size() > MAX_COMMAND_TAIL) {
        error = "the command words are longer than the 126 characters of a DOS command tail";
        return false;
    }
    // Left until the end because the options that must or must not go together may come in any
    // order.
    return CheckCombinations(options, error);
}

// A const at namespace scope would be private to this file; the extern declaration in the header
// makes it visible to others. The limits and unit letters named here repeat those the parsers
// enforce.
const char HELP_TEXT[] =
    "Usage: quorvan [machine options] [--] <disknumber> [<cyl> <head> <sect> <size> [repair]]\n"
    "       quorvan --restore JOURNAL --disk PATH [--dry-run]\n"
    "\n"
    "Runs Quorvan on a virtual PC whose hard disks are image files, block devices or\n"
    "disk containers (EWF, VMDK, VHD, VHDX, qcow2, split raw; read-only).\n"
    "\n"
    "  --disk PATH          attach PATH as the next BIOS hard disk (1 to 4)\n"
    "  --bios-chs C/H/S     BIOS geometry of the disk attached last (default: from its size)\n"
    "  --no-edd             the disk attached last has no EDD services\n"
    "  --ata POS=PATH       attach PATH on an ATA position, driven through the ports:\n"
    "                       PM, PS, SM, SS (primary/secondary channel, master/slave)\n"
    "  --offset N           the disk attached last starts N sectors into its file\n"
    "                       (N with B, K or M: bytes)\n"
    "  --undo FILE          a repair's undo journal goes to FILE (default: a new file\n"
    "                       in the current directory)\n"
    "  --no-undo            a repair writes without an undo journal\n"
    "  --restore JOURNAL    write back every sector JOURNAL saved, then stop;\n"
    "                       --dry-run only says what it would write\n"
    "  --dos X.YY           the true DOS version to answer (default: none)\n"
    "  --windows X.YY       the Windows version to answer (default: none)\n"
    "  --windows-nt         answer as Windows NT does\n"
    "  --help, --version\n"
    "\n"
    "A scan opens its disks read-only. Exit codes: 0 done, 1 refused, 3 disk timeout.\n";

}  // namespace host
