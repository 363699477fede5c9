// QUORVAN.COM on DOSBox (its DOS 5.00 and its BIOS: no EDD, no ATA ports), compared
// byte for byte and by exit code with the host program on a virtual PC that answers
// the same: the DOSBox geometry through function 08h, no EDD, DOS 5.00.
#include <gtest/gtest.h>

#include <ostream>

#include "dos_disks.h"
#include "dos_machines.h"

namespace {

using dos_disks::AT_1;
using dos_disks::AT_32;
using dos_disks::AT_S_PLUS_1;
using dos_disks::AT_S_PLUS_32;
using dos_machines::DosboxDisk;
using dos_machines::Report;

enum class Disk { SAMPLE, FATS_16_63, FATS_255_63, FATS_4_17, BLANK };

struct Scenario {
    const char* name;
    std::vector<Disk> disks;  // BIOS disks 1, 2, ...
    const char* tail;
    int code;          // the exit code both must give
    const char* mark;  // a text the report must hold, so that two broken runs cannot agree
    bool writes = false;  // a repair: each run gets its own copy, compared afterwards
};

// GoogleTest finds this by argument lookup and shows the scenario's name; without it a failure
// would print the struct as raw bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// The candidates are sector offsets within a cylinder, where S is the sectors per track. With 63
// sectors, offset 32 is head 0, sector 33, and S + 32 = 95 is head 1, sector 33; the marks in
// SCENARIOS look for these places.
dos_disks::Layout LayoutOf(Disk disk) {
    switch (disk) {
        case Disk::FATS_16_63:  // one file system at each candidate; fdisk filler and a bad sector
            return {{204, 16, 63},
                    {{12, 1, AT_1, 8192, 8}, {16, 20, AT_32, 32768, 4}, {32, 60, AT_S_PLUS_32, 81920, 1},
                     {16, 150, AT_S_PLUS_1, 16384, 1}},
                    {{3, true, 3, 0xF6}, {3, true, 4, 0xF6}, {0, false, 2, 0x55}}};
        case Disk::FATS_255_63:  // head numbers above 127
            return {{30, 255, 63}, {{32, 3, AT_S_PLUS_32, 200000, 1}, {16, 20, AT_1, 65536, 4}}, {{1, false, 1, 0xF6}}};
        // With S = 17, offset 32 is head 1, sector 16 (32 - 17 = 15, and sectors count from 1),
        // while S + 1 is only 18 and so comes before it.
        case Disk::FATS_4_17:  // offset 32 lies on the second head; the candidates are not in ascending order
            return {{600, 4, 17}, {{12, 10, AT_32, 8000, 4}, {16, 200, AT_S_PLUS_1, 16000, 1}}, {{1, false, 1, 0xF6}}};
        // Make handles SAMPLE before it calls this function, so only BLANK gets to the return
        // below: a disk with no file systems and no filler.
        case Disk::SAMPLE:
        case Disk::BLANK:
            break;
    }
    return {{20, 16, 63}, {}, {}};
}

// The geometry travels with the path, because DOSBox and the host program must both be given the
// same one for their reports to match.
DosboxDisk Make(Disk disk, const std::string& path) {
    if (disk == Disk::SAMPLE) {
        dos_disks::MakeSampleDisk(path);
        return {path, dos_disks::SAMPLE_CHS};
    }
    const dos_disks::Layout layout = LayoutOf(disk);
    dos_disks::MakeDisk(path, layout);
    return {path, layout.chs};
}

// The disk options repeat in the order of the list, which decides the BIOS number each image gets;
// the DOS version is given once for the whole machine.
std::vector<std::string> HostOptions(const std::vector<DosboxDisk>& disks) {
    std::vector<std::string> options;
    for (const DosboxDisk& d : disks)
        options.insert(options.end(), {"--disk", d.path, "--bios-chs", dos_disks::ChsText(d.chs), "--no-edd"});
    options.insert(options.end(), {"--dos", "5.00"});
    return options;
}

class OnDosbox : public testing::TestWithParam<Scenario> {};

TEST_P(OnDosbox, PrintsWhatTheHostPrints) {
    for (const std::string& missing : {dos_machines::MissingForDosbox(), dos_disks::MissingTools()})
        if (!missing.empty()) GTEST_SKIP() << missing;
    const Scenario& s = GetParam();
    const dos_machines::TempDir dir;
    std::vector<DosboxDisk> disks, hostDisks;
    // A scenario that only reads lets both runs share one image. One that writes gets its host
    // copy here, before either run, so that both start from the same bytes and the second does not
    // find the disk already repaired.
    for (size_t i = 0; i < s.disks.size(); ++i) {
        disks.push_back(Make(s.disks[i], dir / ("disk" + std::to_string(i + 1) + ".img")));
        hostDisks.push_back(disks.back());
        if (!s.writes) continue;
        hostDisks.back().path = dir / ("host" + std::to_string(i + 1) + ".img");
        dos_disks::CopyDisk(disks.back().path, hostDisks.back().path);
    }

    const Report dos = dos_machines::RunInDosbox(disks, s.tail);
    const Report host = dos_machines::RunOnHost(HostOptions(hostDisks), s.tail);
    EXPECT_EQ(dos.output, host.output) << "DOSBox:\n" << dos.log << "host:\n" << host.log;
    EXPECT_EQ(dos.code, s.code) << dos.log;
    EXPECT_EQ(host.code, s.code) << host.log;
    // Searching the host's report is enough, since the DOSBox output has already been compared
    // with it.
    EXPECT_NE(host.output.find(s.mark), std::string::npos) << host.output;
    // The condition on `writes` skips the loop for scenarios that only read, where both paths name
    // the same file.
    for (size_t i = 0; s.writes && i < disks.size(); ++i)
        EXPECT_TRUE(dos_disks::SameDisks(disks[i].path, hostDisks[i].path)) << "the two runs left disk " << i + 1 << " different";
}

// Runs the platform checks without disks or command words; the probe exits with its number of
// failed checks, so 0 means that none failed.
TEST(DosboxPlatform, Probe) {
    const std::string missing = dos_machines::MissingForDosbox();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const Report probe = dos_machines::RunInDosbox({}, "", dos_machines::ProbeCom());
    EXPECT_EQ(probe.output, std::string(dos_machines::PROBE_PASSED)) << probe.log;
    EXPECT_EQ(probe.code, 0);
}

// The exit code matters as much as the text: a missing second BIOS disk and a missing ATA device
// both say "Disk not found.", but the first ends with 0 and the second with 1. The last two
// scenarios name the same sectors of the same disk: TWINFIX repairs one, while REPAIR refuses the
// pair and must still leave both copies alike.
const Scenario SCENARIOS[] = {
    {"UsageWithoutWords", {}, "", 0, "Usage: Quorvan"},
    {"UsageForTwoWords", {Disk::BLANK}, "1 2", 0, "Usage: Quorvan"},
    {"SampleDisk", {Disk::SAMPLE}, "1", 0, "  120   1 33     1551"},
    {"MkfsDisk16Heads63Sectors", {Disk::FATS_16_63}, "1", 0, "   20   0 33"},
    {"MkfsDisk255Heads63Sectors", {Disk::FATS_255_63}, "1", 0, "    3   1 33"},
    {"MkfsDisk4Heads17Sectors", {Disk::FATS_4_17}, "1", 0, "   10   1 16"},
    {"DiskWithoutFatsAndBlanksAroundTheWord", {Disk::BLANK}, "  1  ", 0, "None found."},
    {"SecondDiskNotThere", {Disk::BLANK}, "2", 0, "Disk not found."},
    {"SecondOfTwoDisks", {Disk::BLANK, Disk::FATS_4_17}, "2", 0, "Disk number: 2 "},
    {"AtaPrimaryMaster", {Disk::SAMPLE}, "PM", 1, "Disk not found."},
    {"AtaPrimarySlaveInLowerCase", {Disk::SAMPLE}, "ps", 1, "Disk not found."},
    {"AtaSecondaryMaster", {Disk::SAMPLE}, "SM", 1, "Disk not found."},
    {"AtaSecondarySlave", {Disk::SAMPLE}, "SS", 1, "Disk not found."},
    {"AtaIde", {Disk::SAMPLE}, "ide", 1, "Disk not found."},
    {"Examination", {Disk::SAMPLE}, "1 1 0 2 99", 0, "Looks like FAT 1: 96 "},
    {"ExaminationOutsideTheDisk", {Disk::SAMPLE}, "1 406 0 2 99", 1, "Cylinder out of range."},
    {"Repair", {Disk::SAMPLE}, "1 1 0 2 99 repair", 0, "Sectors repaired:   3 ", true},
    {"Twinfix", {Disk::FATS_16_63}, "1 1 0 2 3 TWINFIX", 0, "Sectors repaired:   1 ", true},
    {"RepairRefusedForABadPair", {Disk::FATS_16_63}, "1 1 0 2 3 REPAIR", 1, "This Quorvan version cannot repair this.", true},
};

// The scenario names become parts of test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, OnDosbox, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

}  // namespace
