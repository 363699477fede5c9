// QUORVAN.COM on QEMU's PC with SeaBIOS and QEMU's IDE controller, loaded by the test
// suite's boot sector (tests/dos/loader.asm) instead of DOS, compared byte for byte and
// by exit code with the host program on a virtual PC that gives the same BIOS answers:
// SeaBIOS's geometry through function 08h, EDD, the loader's DOS 6.22.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "ata_fixture.h"
#include "dos/ata_register_probe.h"
#include "dos_disks.h"
#include "dos_machines.h"
#include "host/pc/ata_controller.h"

namespace {

using dos_disks::AT_1;
using dos_disks::AT_32;
using dos_disks::AT_S_PLUS_1;
using dos_disks::AT_S_PLUS_32;
using dos_machines::Environment;
using dos_machines::Report;

// The BIOS geometry of each disk is the one SeaBIOS gives it: up to 1024 cylinders of
// 16 heads as they are; more are translated to 32, 64, 128 or 255 heads, and EDD
// reports the whole disk.
enum class Disk { SAMPLE, TRANSLATED_32_HEADS, BEYOND_CYLINDER_1024, BLANK };

struct Scenario {
    const char* name;
    std::map<int, Disk> ide;  // IDE position 0 to 3 (PM, PS, SM, SS)
    const char* tail;
    Environment environment;
    std::optional<host::Version> windows;
    int code;          // the exit code both must give
    const char* mark;  // a text the report must hold, so that two broken runs cannot agree
    bool writes = false;  // a repair: each run gets its own copy, compared afterwards
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

dos_disks::Layout LayoutOf(Disk disk) {
    switch (disk) {
        case Disk::TRANSLATED_32_HEADS:  // 1218 cylinders of 16 heads
            return {{609, 32, 63}, {{16, 300, AT_S_PLUS_1, 65536, 4}, {32, 500, AT_32, 120000, 1}},
                    {{0, false, 2, 0xF6}, {1, false, 5, 0x55}}};
        case Disk::BEYOND_CYLINDER_1024:  // 10 GiB: function 08h shows 1024 cylinders, EDD all of them
            return {{1305, 255, 63}, {{16, 2, AT_1, 32768, 4}, {32, 1200, AT_S_PLUS_32, 300000, 1}}, {}};
        case Disk::SAMPLE:
        case Disk::BLANK:
            break;
    }
    return {{20, 16, 63}, {}, {}};
}

const char* const POSITIONS[] = {"PM", "PS", "SM", "SS"};

// Makes the image and returns the BIOS geometry SeaBIOS gives it.
host::BiosGeometry MakeImage(Disk disk, const std::string& path) {
    if (disk == Disk::SAMPLE) {
        dos_disks::MakeSampleDisk(path);
        return dos_disks::SAMPLE_CHS;
    }
    const dos_disks::Layout layout = LayoutOf(disk);
    dos_disks::MakeDisk(path, layout);
    return layout.chs;
}

std::string VersionText(const host::Version& v) {
    return std::to_string(v.major) + "." + (v.minor < 10 ? "0" : "") + std::to_string(v.minor);
}

class OnQemu : public testing::TestWithParam<Scenario> {};

TEST_P(OnQemu, PrintsWhatTheHostPrints) {
    for (const std::string& missing : {dos_machines::MissingForQemu(), dos_disks::MissingTools()})
        if (!missing.empty()) GTEST_SKIP() << missing;
    const Scenario& s = GetParam();

    // The host's virtual PC gets each disk as the next BIOS disk, as SeaBIOS numbers
    // them in IDE order, and on its ATA position.
    const dos_machines::TempDir dir;
    dos_machines::QemuMachine machine{{}, s.environment, s.windows};
    std::vector<std::string> options;
    std::map<int, std::string> hostImages;
    for (const auto& [position, disk] : s.ide) {
        const std::string name = POSITIONS[position];
        machine.ide[position] = dir / (name + ".img");
        const host::BiosGeometry chs = MakeImage(disk, machine.ide[position]);
        hostImages[position] = s.writes ? dir / ("host-" + name + ".img") : machine.ide[position];
        if (s.writes) dos_disks::CopyDisk(machine.ide[position], hostImages[position]);
        options.insert(options.end(), {"--disk", hostImages[position], "--bios-chs", dos_disks::ChsText(chs), "--ata",
                                       name + "=" + hostImages[position]});
    }
    options.insert(options.end(), {"--dos", "6.22"});
    if (s.windows) options.insert(options.end(), {"--windows", VersionText(*s.windows)});

    const Report dos = dos_machines::RunInQemu(machine, s.tail);
    const Report host = dos_machines::RunOnHost(options, s.tail, s.environment);
    EXPECT_EQ(dos.output, host.output) << "QEMU:\n" << dos.log << "host:\n" << host.log;
    EXPECT_EQ(dos.code, s.code) << dos.log;
    EXPECT_EQ(host.code, s.code) << host.log;
    EXPECT_NE(host.output.find(s.mark), std::string::npos) << host.output;
    if (!s.writes) return;
    for (const auto& [position, image] : machine.ide)
        EXPECT_TRUE(dos_disks::SameDisks(image, hostImages[position])) << "the two runs left " << POSITIONS[position] << " different";
}

TEST(QemuPlatform, Probe) {
    const std::string missing = dos_machines::MissingForQemu();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dos_machines::QemuMachine machine;
    machine.program = dos_machines::ProbeCom();
    const Report probe = dos_machines::RunInQemu(machine, "");
    EXPECT_EQ(probe.output, std::string(dos_machines::PROBE_PASSED)) << probe.log;
    EXPECT_EQ(probe.code, 0);
}

// The lines of the ATA register probe about the channels that hold a drive. QEMU reads
// 00h on every port of an empty channel; the virtual PC keeps FFh there, as a channel
// without devices reads on a PC.
std::string ChannelsWithDrives(const std::string& probe, const std::vector<int>& positions) {
    std::istringstream lines(probe);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        const bool primary = line.rfind("1F0", 0) == 0;
        for (int position : positions)
            if ((position < 2) == primary) {
                kept += line + "\n";
                break;
            }
    }
    return kept;
}

// The task-file registers of both channels read as QEMU's IDE model reads them, for
// every combination of present and absent master and slave: four runs give each
// channel each combination once.
TEST(QemuAta, RegistersReadAsOnTheVirtualPc) {
    for (const std::string& missing : {dos_machines::MissingForQemu(), dos_disks::MissingTools()})
        if (!missing.empty()) GTEST_SKIP() << missing;
    const std::vector<std::vector<int>> runs = {{2}, {0, 3}, {1, 2, 3}, {0, 1}};
    for (const std::vector<int>& positions : runs) {
        const dos_machines::TempDir dir;
        dos_machines::QemuMachine machine;
        machine.program = dos_machines::AtaProbeCom();
        host::VirtualPc pc;
        host::AtaController& ata = host::InstallAtaController(pc);
        std::string drives;
        for (int position : positions) {
            machine.ide[position] = dir / (std::string(POSITIONS[position]) + ".img");
            MakeImage(Disk::BLANK, machine.ide[position]);
            ata.Attach(static_cast<host::AtaPosition>(position), ata_testing::OpenImage(machine.ide[position]));
            drives += std::string(POSITIONS[position]) + " ";
        }
        const Report qemu = dos_machines::RunInQemu(machine, "");
        host::VirtualPc::SetCurrent(&pc);
        ProbeAtaRegisters();
        host::VirtualPc::SetCurrent(nullptr);
        EXPECT_EQ(qemu.code, 0) << drives << qemu.log;
        const std::string expected = ChannelsWithDrives(qemu.output, positions);
        EXPECT_NE(expected.find("identify 0"), std::string::npos) << drives << qemu.output;
        EXPECT_EQ(ChannelsWithDrives(pc.output, positions), expected) << "drives: " << drives;
    }
}

const host::Version WINDOWS_4_10{4, 10};

const Scenario SCENARIOS[] = {
    {"UsageWithoutWords", {}, "", {}, {}, 0, "Usage: Quorvan"},
    {"SampleDiskThroughEdd", {{0, Disk::SAMPLE}}, "1", {}, {}, 0, "  120   1 33     1551"},
    {"TranslatedTo32Heads", {{0, Disk::TRANSLATED_32_HEADS}}, "1", {}, {}, 0, "Cylinders: 609   Heads: 32 "},
    {"FatBeyondCylinder1024", {{0, Disk::BEYOND_CYLINDER_1024}}, "1", {}, {}, 0, " 1200   1 33"},
    {"DiskWithoutFats", {{0, Disk::BLANK}}, "1", {}, {}, 0, "None found."},
    {"SecondDiskNotThere", {{0, Disk::BLANK}}, "2", {}, {}, 0, "Disk not found."},
    {"SecondOfTwoDisks", {{0, Disk::BLANK}, {1, Disk::TRANSLATED_32_HEADS}}, "2", {}, {}, 0, "Disk number: 2   Cylinders: 609"},
    {"WindowsInTheHeader", {{0, Disk::SAMPLE}}, "1", {}, WINDOWS_4_10, 0, "OS:  DOS 6.22   WINDOWS 4.10"},
    {"AtaUnderWindowsWithoutTheOverride", {{0, Disk::SAMPLE}}, "PM",
     {{"KALDERO", "meadow"}, {"KALDERONX", "meadow"}, {"PATH", "A:\\"}}, WINDOWS_4_10, 1, "The option can be used in DOS mode."},
    {"AtaUnderWindowsWithTheOverride", {{0, Disk::SAMPLE}}, "SM", {{"KALDERON", "meadow"}, {"PATH", "A:\\"}}, WINDOWS_4_10,
     1, "Disk not found."},
    {"AtaSlaveMissingBesideAMaster", {{0, Disk::SAMPLE}}, "PS", {}, {}, 1, "Disk not found."},
    {"AtaChannelWithoutDevices", {{0, Disk::SAMPLE}}, "SS", {}, {}, 1, "Disk not found."},
    {"AtaPrimaryMaster", {{0, Disk::SAMPLE}}, "PM", {}, {}, 0, "Disk number: PM  Cylinders: 406   Heads: 16 "},
    {"AtaPrimarySlaveAlone", {{1, Disk::SAMPLE}}, "PS", {}, {}, 0, "Disk number: PS  Cylinders: 406   Heads: 16 "},
    {"AtaSecondarySlaveAlone", {{3, Disk::TRANSLATED_32_HEADS}}, "SS", {}, {}, 0, "Disk number: SS  Cylinders: 609   Heads: 32 "},
    {"AtaMasterMissingBesideASlave", {{1, Disk::SAMPLE}, {3, Disk::BLANK}}, "SM", {}, {}, 1, "Disk not found."},
    {"AtaPrimarySlaveTranslated", {{0, Disk::BLANK}, {1, Disk::TRANSLATED_32_HEADS}}, "ps", {}, {}, 0,
     "Disk number: PS  Cylinders: 609   Heads: 32 "},
    {"AtaSecondaryMasterOriginalHeads", {{2, Disk::TRANSLATED_32_HEADS}}, "SM", {{"KDHEADS", "original"}}, {}, 0,
     "Disk number: SM  Cylinders: 1218   Heads: 16 "},
    // A longer name that begins like it, and a value longer than the core takes (it is cut).
    {"AtaSecondaryMasterHeadsSet", {{2, Disk::TRANSLATED_32_HEADS}}, "SM",
     {{"KDHEADSX", "8"}, {"KDHEADS", "64" + std::string(150, 'x')}}, {}, 0,
     "Disk number: SM  Cylinders: 304   Heads: 64 "},
    {"AtaExamination", {{0, Disk::SAMPLE}}, "PM 1 0 2 99", {}, {}, 0, "Looks like FAT 1: 96 "},
    {"AtaRepairRefused", {{0, Disk::SAMPLE}}, "PM 1 0 2 99 REPAIR", {}, {}, 1, "Cannot repair in this mode.", true},
    {"RepairThroughEdd", {{0, Disk::SAMPLE}}, "1 1 0 2 99 REPAIR", {}, {}, 0, "Sectors repaired:   3 ", true},
    {"TwinfixThroughEdd", {{0, Disk::TRANSLATED_32_HEADS}}, "1 500 0 33 923 TWINFIX", {}, {}, 0, "Sectors repaired:   1 ", true},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, OnQemu, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

}  // namespace
