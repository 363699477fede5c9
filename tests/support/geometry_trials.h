// Trials of the geometry inference against the formatters' own boot sectors: a seed draws a
// formatter (mkfs.fat, mtools' mformat, or the layout DOS FORMAT or Windows' format gives,
// written by the test from the public FAT rules), its parameters, a layout and a content
// filled in by mtools; the boot sector so written is kept as the truth, then wiped (and
// FAT32's FSInfo and backup sectors), and the inference runs on the FAT the boot sector
// stated. The same seed always makes the same disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos_format_layout.h"
#include "host/filesystem/find/file_system.h"

namespace geometry_trials {

enum class Formatter : uint8_t { MkfsFat, Mformat, DosFormat, Windows };
enum class Placement : uint8_t {
    Stick,    // the file system from the disk's first sector to its end
    Offset,   // at some sector of a disk without a partition table, to the disk's end
    Mbr1MiB,  // a partition at 1 MiB made by sfdisk, perhaps free space after it
    Track63,  // a partition at sector 63, perhaps free space after it
    Gpt,      // a GPT partition at 1 MiB of the basic-data type, the backup GPT at the disk's end
};
enum class Content : uint8_t { Empty, OneFile, ManySmall, Nested, Fragmented, Deleted };

struct Trial {
    uint32_t seed = 0;
    Formatter formatter = Formatter::MkfsFat;
    int fatBits = 16;
    int clusterSectors = 4;
    int rootEntries = 0;   // 0: the formatter's choice
    int reserved = 0;      // 0: the formatter's choice
    bool align = true;     // mkfs.fat without -a: the data area aligned to the cluster size
    Placement placement = Placement::Stick;
    Content content = Content::Empty;
    uint64_t start = 0;    // the file system's first sector
    uint64_t sectors = 0;  // its size
    uint64_t diskSectors = 0;
    bool keepBackupFsInfo = false;  // FAT32: the backup FSInfo survives the wipe (and tells the start)
};

// What the formatter's boot sector states, read field by field (not by the code under test).
struct Truth {
    int fatBits = 0;
    uint64_t start = 0;
    uint64_t end = 0;  // one past the file system's last sector
    uint64_t bound = 0;       // where the disk says it ends at the latest: the partition's or the disk's end
    uint32_t clusters = 0;
    uint64_t fat1 = 0;
    uint32_t fatSectors = 0;
    uint32_t clusterSectors = 0;
    uint32_t rootEntries = 0;
    uint64_t dataLba = 0;
    bool startKnown = false;  // the disk holds evidence of the start (a partition table entry)
};

enum class Verdict : uint8_t { Right, RefusedWithTruth, RefusedWithoutTruth, Wrong, NotMade };

struct Outcome {
    Verdict verdict = Verdict::NotMade;
    std::string detail;  // what differed, the finding's line and evidence
};

// The formatter's name; whether the test writes the trial's boot sector itself (DOS FORMAT's
// and Windows' layouts), and that layout.
const char* FormatterName(Formatter f);
bool WrittenByTheTest(const Trial& t);
std::optional<dos_format_layout::Layout> LayoutOf(const Trial& t);
// The command line that makes the trial's file system in `image` (for a layout the test
// writes, words saying what it writes), and the one that makes its partition table.
std::string FormatCommand(const Trial& t, const std::string& image);
std::string PartitionCommand(const Trial& t, const std::string& image);

// The trial `seed` draws (formatter, parameters, layout, content).
Trial DrawTrial(uint32_t seed);
// The trial in words, for a failure message: enough to make the same disk by hand.
std::string TrialText(const Trial& trial);

// Makes the disk in `folder`, wipes the boot sector, runs the inference and judges it.
// NotMade when the formatter refused the parameters.
Outcome RunTrial(const Trial& trial, const std::string& folder);

// The geometry against the truth; empty when they agree.
std::string Differences(const host::FatGeometry& g, const Truth& truth);

const char* VerdictName(Verdict verdict);
// The trial's formatter and layout, as "mkfs.fat, stick": how the counts are broken down.
std::string KindText(const Trial& trial);

}  // namespace geometry_trials
