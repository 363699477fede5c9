#include "host/cli/options/machine_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>

#include "host/cli/options/option_table.h"
#include "host/cli/options/option_values.h"

namespace host {

namespace {

constexpr size_t MAX_COMMAND_TAIL = 126;  // what fits a DOS command tail before its CR
constexpr int FIRST_LONG_ONLY = 256;      // getopt_long's value of a table entry without a short name
constexpr size_t HELP_COLUMN = 23;

bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

int OptionValue(const OptionEntry& entry, size_t index) {
    return entry.shortName != 0 ? entry.shortName : FIRST_LONG_ONLY + static_cast<int>(index);
}

const OptionEntry* EntryOf(int value) {
    const auto table = OptionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (OptionValue(table[i], i) == value) return &table[i];
    return nullptr;
}

// "+": stop at the first word that is not an option, so that the command words reach
// the program as they are; ":": a missing value is told apart from an unknown option.
std::string ShortOptions() {
    std::string text = "+:";
    for (const OptionEntry& entry : OptionTable()) {
        if (entry.shortName == 0) continue;
        text += entry.shortName;
        if (entry.valueName != nullptr) text += ':';
    }
    return text;
}

std::vector<option> LongOptions() {
    std::vector<option> longs;
    const auto table = OptionTable();
    for (size_t i = 0; i < table.size(); ++i)
        longs.push_back({table[i].name, table[i].valueName != nullptr ? required_argument : no_argument, nullptr,
                         OptionValue(table[i], i)});
    longs.push_back({nullptr, 0, nullptr, 0});
    return longs;
}

// The option word as the user typed it, without a value, for a message.
std::string OptionWord(char** argv, int at) {
    const std::string typed = argv[at];
    if (typed.rfind("--", 0) != 0) return std::string("-") + static_cast<char>(optopt);
    return typed.substr(0, typed.find('='));
}

// Why getopt refused the word: a value given to an option that takes none (getopt then
// names the option it matched), a prefix of several options, or no option at all.
std::string RefusedOption(char** argv, int at) {
    const std::string word = OptionWord(argv, at);
    if (word.rfind("--", 0) != 0) return "unknown option " + word;
    if (optopt != 0) return "option " + word + " takes no value";
    std::string matches;
    for (const OptionEntry& entry : OptionTable())
        if (("--" + std::string(entry.name)).rfind(word, 0) == 0)
            matches += (matches.empty() ? "--" : ", --") + std::string(entry.name);
    if (matches.find(',') != std::string::npos) return "ambiguous option " + word + " (" + matches + ")";
    return "unknown option " + word;
}

bool IsLongOptionWord(const std::string& word) {
    if (word.rfind("--", 0) != 0) return false;
    const std::string name = word.substr(2, word.find('=') - 2);
    for (const OptionEntry& entry : OptionTable())
        if (name == entry.name) return true;
    return false;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A disk the program is asked for but that the command line did not attach.
std::string MissingDiskHint(const MachineOptions& o) {
    const std::vector<std::string> words = TailWords(o.commandTail);
    if (words.size() != 1 && words.size() != 5 && words.size() != 6) return "";
    const DiskArgument disk = ParseDiskArgument(words[0]);
    if (disk.kind == DiskArgument::Kind::Bios) {
        if (static_cast<size_t>(disk.biosNumber) <= o.disks.size()) return "";
        return "BIOS disk " + disk.name + " is not attached: attach an image file or a block device with --disk PATH";
    }
    if (disk.kind != DiskArgument::Kind::Ata) return "";
    for (const AtaOption& a : o.ata)
        if (a.position == disk.position) return "";
    return "ATA position " + disk.name + " has no drive: attach one with --ata " + disk.name + "=PATH";
}

// A sixth word that is neither repair word: the program prints its usage text.
std::string RepairWordHint(const MachineOptions& o) {
    const std::vector<std::string> words = TailWords(o.commandTail);
    if (words.size() != 6) return "";
    const std::string word = Upper(words[5]);
    if (word == "REPAIR" || word == "TWINFIX") return "";
    return "'" + words[5] + "' is no repair word, hence the usage text: the sixth word is REPAIR (mends the pairs "
           "fdisk filled) or TWINFIX (writes copy 2 over copy 1)";
}

void AddHints(bool optionsEnded, MachineOptions& o) {
    const auto late = std::find_if(o.commandWords.begin(), o.commandWords.end(), IsLongOptionWord);
    const bool optionLate = !optionsEnded && late != o.commandWords.end();
    if (optionLate)
        o.hints.push_back(late->substr(0, late->find('=')) +
                          " after the command words goes to the program as one of its words;"
                          " machine options come first");
    // A word that is an option says why the words are not what the program takes.
    const bool optionWord = late != o.commandWords.end();
    for (const std::string& hint : {MissingDiskHint(o), optionWord ? std::string() : RepairWordHint(o)})
        if (!hint.empty()) o.hints.push_back(hint);
}

// "-1", "-5x": a word getopt would take for options, which the program reads as a word.
bool LooksLikeNegativeNumber(const char* word) { return word[0] == '-' && word[1] >= '0' && word[1] <= '9'; }

// The word getopt was in when it refused short option `optopt`: the one it is still
// scanning, or the one it has just passed.
int RefusedWordAt(char** argv, int argc) {
    if (optind < argc && argv[optind][0] == '-' && argv[optind][1] == optopt) return optind;
    return optind - 1;
}

// A restore runs no program: any option for a run would be ignored, so it is refused.
bool OnlyRestoreOptions(const MachineOptions& o) {
    if (o.disks.size() != 1 || !o.ata.empty() || !o.commandWords.empty() || !o.jsonPath.empty() ||
        !o.mapPath.empty())
        return false;
    const DiskOption& disk = o.disks[0];
    const bool machine = disk.offset != 0 || !disk.mapfile.empty() || disk.chs || !disk.edd || o.dos.dos || o.dos.windows || o.dos.windowsNt;
    const bool run = o.lfLineEnds || o.progress || o.deepScan || !o.undoPath.empty() || o.noUndo || o.fileSystems ||
                     !o.recoverDir.empty() || o.recoverDeleted || !o.codePage.empty() || o.listFiles || o.rebuild ||
                     !o.geometries.empty();
    return !machine && !run;
}

// The command words of a scan of an attached BIOS disk: one word, 1 to 4.
bool IsBiosDiskScan(const MachineOptions& o) {
    if (o.commandWords.size() != 1) return false;
    const DiskArgument disk = ParseDiskArgument(o.commandWords[0]);
    return disk.kind == DiskArgument::Kind::Bios && static_cast<size_t>(disk.biosNumber) <= o.disks.size();
}

// Options that only make sense together, checked once all are read.
bool CheckCombinations(const MachineOptions& o, std::string& error) {
    if (!o.undoPath.empty() && o.noUndo) return Fail(error, "--undo and --no-undo exclude each other");
    if (o.dryRun && o.restore.empty() && !o.rebuild) return Fail(error, "--dry-run goes with --restore or --rebuild");
    if (o.rebuild && o.noUndo) return Fail(error, "--rebuild writes only through an undo journal: drop --no-undo");
    if (o.rebuild && o.restore.empty() && !IsBiosDiskScan(o))
        return Fail(error, "--rebuild goes with the scan of a BIOS disk: one command word, 1 to 4");
    if (o.recoverDeleted && o.recoverDir.empty() && !o.listFiles) return Fail(error, "--deleted goes with --recover DIR or --list");
    if (!o.codePage.empty() && o.recoverDir.empty() && !o.listFiles)
        return Fail(error, "--codepage goes with --recover DIR or --list");
    if (!o.geometries.empty() && !o.fileSystems && o.recoverDir.empty() && !o.rebuild && !o.listFiles)
        return Fail(error, "--geometry goes with --file-systems, --recover or --rebuild");
    if (!o.restore.empty() && !OnlyRestoreOptions(o))
        return Fail(error, "--restore JOURNAL takes one --disk PATH and nothing else but --dry-run");
    return true;
}

bool JoinCommandWords(MachineOptions& o, std::string& error) {
    for (const std::string& word : o.commandWords) {
        if (!o.commandTail.empty()) o.commandTail += ' ';
        o.commandTail += word;
    }
    if (o.commandTail.size() <= MAX_COMMAND_TAIL) return true;
    return Fail(error, "the command words are longer than the 126 characters of a DOS command tail");
}

}  // namespace

bool ParseMachineOptions(const std::vector<std::string>& args, MachineOptions& options, std::string& error) {
    std::vector<std::string> words = {"quorvan"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const std::string shortOptions = ShortOptions();
    const std::vector<option> longOptions = LongOptions();
    optind = 0;  // getopt starts afresh
    opterr = 0;  // its messages are ours
    int value;
    const char* lastValue = nullptr;
    int firstWord = -1;  // a command word getopt took for an option
    while ((value = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
        if (value == '?' && optopt != 0 && LooksLikeNegativeNumber(argv[RefusedWordAt(argv.data(), argc)])) {
            firstWord = RefusedWordAt(argv.data(), argc);  // handed over as DOS would
            break;
        }
        if (value == '?') return Fail(error, RefusedOption(argv.data(), optind - 1));
        if (value == ':') return Fail(error, "option " + OptionWord(argv.data(), optind - 1) + " needs a value");
        const OptionEntry* entry = EntryOf(value);
        lastValue = optarg;
        if (entry->valueName != nullptr && optarg[0] == '\0')
            return Fail(error, std::string("option --") + entry->name + " needs a value");
        if (!entry->apply(optarg != nullptr ? optarg : "", options, error)) return false;
    }
    // A lone "--" that getopt took as the end of the options, not as an option's value.
    if (firstWord >= 0) optind = firstWord;
    const bool optionsEnded = optind > 1 && words[optind - 1] == "--" && argv[optind - 1] != lastValue;
    options.commandWords.assign(words.begin() + optind, words.end());
    if (!JoinCommandWords(options, error) || !CheckCombinations(options, error)) return false;
    if (options.restore.empty()) AddHints(optionsEnded, options);
    return true;
}

std::vector<std::string> TailWords(const std::string& tail) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = tail.find_first_not_of(' ', at)) != std::string::npos) {
        const size_t end = std::min(tail.find(' ', at), tail.size());
        words.push_back(tail.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string DeepScanRefusal(const MachineOptions& options) {
    if (!options.deepScan || options.commandWords.empty()) return "";
    const std::string word = Upper(options.commandWords.front());
    if (ParseDiskArgument(word).kind != DiskArgument::Kind::Ata) return "";
    return "--deep works on the BIOS disks 1 to 4, not on ATA position " + word +
           " (one port transfer per sector would make it pointless there)";
}

std::string HelpText() {
    std::string text =
        "Usage: quorvan [options] [--] <disknumber> [<cyl> <head> <sect> <size> [repair]]\n"
        "       quorvan --restore JOURNAL --disk PATH [--dry-run]\n"
        "       quorvan --rebuild [--dry-run] [--undo FILE] --disk PATH [options] <disknumber>\n"
        "\n"
        "Runs Quorvan on a virtual PC whose hard disks are image files, block devices or\n"
        "disk containers (EWF, VMDK, VHD, VHDX, qcow2, split raw; read-only).\n"
        "\n";
    for (const OptionEntry& entry : OptionTable()) {
        std::string names = entry.shortName != 0 ? std::string("-") + entry.shortName + ", " : "";
        names += std::string("--") + entry.name + (entry.valueName != nullptr ? std::string(" ") + entry.valueName : "");
        std::string line = "  " + names;
        line += std::string(line.size() < HELP_COLUMN ? HELP_COLUMN - line.size() : 1, ' ');
        for (const char* c = entry.help; *c != '\0'; ++c)
            line += *c == '\n' ? "\n" + std::string(HELP_COLUMN, ' ') : std::string(1, *c);
        text += line + "\n";
    }
    text +=
        "\n"
        "A scan tests only sectors 2 and 33 of heads 0 and 1 of each cylinder (heads 1 and 2 on cylinder 0) for a FAT.\n"
        "With --deep it tests every sector of the disk.\n"
        "It opens its disks read-only. Exit codes: 0 done, 1 refused, 3 disk timeout, 130 stopped by a signal.\n";
    return text;
}

}  // namespace host
