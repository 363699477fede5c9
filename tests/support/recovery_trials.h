// Trials of the whole recovery against mtools: a seed draws a formatter and its parameters
// and layout (as the geometry trials draw them), a content of folders and files of seeded
// bytes put on by mtools, and a damage. mtools copies every file out of the disk while its
// boot sector is whole (the oracle); then the boot sector (and FAT32's FSInfo and backup) is
// wiped, the damage done, and the program itself runs `--recover DIR --json J`, with and
// without --deep. Every file the JSON calls intact must hold mtools' bytes, every file mtools
// saw must come out or be named with a state, and a file system refused must end the run
// with 1. The same seed always makes the same disk.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry_trials.h"

namespace recovery_trials {

enum class Damage : uint8_t {
    None,
    FatCopyZeroed,   // a run of sectors of one FAT copy zeroed, past its first: the other copy still holds them
    FatSectorLost,   // one sector of the FAT past its first zeroed in both copies: the chains through it are lost
    FatHeadZeroed,   // the first sectors of one FAT copy zeroed: where a FAT begins is gone from it
    UnreadableData,  // a few sectors of the data area unreadable: zeros there, a ddrescue mapfile names them
};

struct Case {
    geometry_trials::Trial trial;  // the formatter, its parameters and the layout (not its content)
    Damage damage = Damage::None;
};

// What came of one file mtools saw, or of one file the JSON calls intact.
enum class FileVerdict : uint8_t {
    IntactRight,  // intact, mtools' bytes
    IntactWrong,  // intact, other bytes (or no file of mtools at its path)
    Marked,       // out with a state that says it may not be whole
    Refused,      // its file system was refused, plainly (exit 1)
    NotFound,     // the scan found no FAT there: the scan's rules, counted, not judged here
    Missing,      // its file system was recovered, but the file neither came out nor was named
};
constexpr size_t FILE_VERDICTS = 6;

struct RunJudgement {
    std::array<uint64_t, FILE_VERDICTS> files{};  // by FileVerdict
    std::vector<std::string> faults;  // what must not happen: the file, its state and what differed
};

struct CaseResult {
    bool made = false;  // false: the formatter refused the parameters
    std::string kind;   // "mkfs.fat FAT16", "mformat FAT32", ...
    std::string damage; // the sectors the damage hit, in words
    RunJudgement deep, plain;  // with --deep, and the default scan
};

// `seed`'s case; a drawn file system larger than `maxSectors` is shrunk to that size.
Case DrawCase(uint32_t seed, uint64_t maxSectors);
// The case in words, for a failure message: enough to make the same disk by hand.
std::string CaseText(const Case& c);
const char* DamageName(Damage damage);
const char* FileVerdictName(FileVerdict verdict);

// Makes the disk in `folder`, takes the oracle, wipes and damages it, runs `program` twice
// and judges both runs.
CaseResult RunCase(const Case& c, const std::string& folder, const std::string& program);

using Counts = std::array<uint64_t, FILE_VERDICTS>;  // files by FileVerdict

// Counts over many cases, by the scan ([0] --deep, [1] the default scan), then by the file
// system's kind or by the damage.
struct Tally {
    uint32_t made = 0, notMade = 0;
    std::array<std::map<std::string, Counts>, 2> byKind, byDamage;
    std::vector<std::string> faults;  // each with its case's words
    std::vector<std::string> cases;   // a line per case made: its words, then both runs' counts
};

// Cases `first` .. `first + count - 1` with `jobs` at once, each in a folder under `scratch`
// (the last case of each job left there when `keep`).
Tally RunCases(uint32_t first, uint32_t count, unsigned jobs, uint64_t maxSectors, const std::string& scratch,
               const std::string& program, bool keep = false);

// The counts as a table: a line per kind and scan, then the totals.
std::string TallyText(const Tally& tally);

}  // namespace recovery_trials
