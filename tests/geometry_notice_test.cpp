// What a run tells on standard error about the geometry it uses: a BIOS geometry guessed
// from the size, a disk larger than the part examined (how much, and why), a --bios-chs
// geometry larger than the disk. Each one line; the report itself does not change.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

// What every examination below adds: its one sector is not a FAT's first.
constexpr char NOT_A_FAT[] = "quorvan: copy 1 does not begin F8h FFh FFh as the first sector of a FAT does (signature "
                             "NB): the location given is likely not where a FAT begins\n";

using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;

TEST(GeometryNotice, EachCaseSaysWhatItMust) {
    Folder folder;
    const std::string disk = folder / "disk.img";
    struct Case {
        const char* name;
        uint64_t bytes;
        std::vector<std::string> options;
        std::string err;
    };
    const std::string guessed16 = "quorvan: the BIOS geometry of disk 1 (16 heads, 63 sectors a track) was guessed "
                                  "from the size of " + disk + "; give the disk's own with --bios-chs C/H/S\n";
    const Case cases[] = {
        {"guessed", 200 * 1008 * 512, {}, guessed16},
        {"given", 200 * 1008 * 512, {"--bios-chs", "200/16/63"}, ""},
        {"partial last cylinder only", 200 * 1008 * 512 + 1007 * 512, {"--bios-chs", "200/16/63"}, ""},
        {"fewer cylinders given, no EDD", 200 * 1008 * 512, {"--bios-chs", "150/16/63", "--no-edd"},
         "quorvan: 24 MiB (50,400 sectors) of " + disk + " lie beyond the part examined, 150 cylinders of 16 heads and "
         "63 sectors: --bios-chs gives fewer cylinders than the disk holds\n"},
        {"more cylinders given than the disk holds", 10 * 1008 * 512, {"--bios-chs", "2147483647/1/1"},
         "quorvan: --bios-chs 2147483647/1/1 reaches beyond the 10,080 sectors of " + disk +
         ": the scan reads the sectors past its end as unreadable\n"},
        {"no EDD on a disk beyond 1024 cylinders", uint64_t{9} << 30, {"--no-edd"},
         "quorvan: the BIOS geometry of disk 1 (255 heads, 63 sectors a track) was guessed from the size of " + disk +
         "; give the disk's own with --bios-chs C/H/S\n"
         "quorvan: 1,183 MiB (2,423,808 sectors) of " + disk + " lie beyond the part examined, 1,024 cylinders of 255 "
         "heads and 63 sectors: without EDD the BIOS reaches only the 1024 cylinders of function 08h\n"},
        {"beyond 32-bit sector numbers", uint64_t{1200} << 30, {"--bios-chs", "200000/255/63"},
         "quorvan: 180,244 MiB (369,141,720 sectors) of " + disk + " lie beyond the part examined, 133,672 cylinders of "
         "255 heads and 63 sectors: the scan's sector numbers must stay countable in 32 bits\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(program_run::Shell("rm -f " + disk + " && truncate -s " + std::to_string(c.bytes) + " " + disk));
        std::vector<std::string> args = {"--disk", disk};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // An examination of one sector: the geometry is settled without a whole scan.
        args.insert(args.end(), {"1", "0", "0", "1", "1"});
        const Ended run = Quorvan(args);
        EXPECT_EQ(run.code, 0) << c.name;
        EXPECT_EQ(run.err, c.err + NOT_A_FAT) << c.name;
        EXPECT_NE(run.out.find("Only 1 location and FAT size examined."), std::string::npos) << c.name;
    }
}

TEST(GeometryNotice, AnAtaDriveBeyondTheReachOf28BitLba) {
    Folder folder;
    const std::string disk = folder / "ata.img";
    ASSERT_TRUE(program_run::Shell("truncate -s 200G " + disk));
    const Ended run = Quorvan({"--ata", "PM=" + disk, "PM", "0", "0", "1", "1"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "quorvan: 73,730 MiB (151,000,315 sectors) of " + disk + " lie beyond the part examined, 16,709 "
                       "cylinders of 255 heads and 63 sectors: 28-bit LBA addressing reaches at most 128 GiB\n" +
                           NOT_A_FAT);
}

}  // namespace
