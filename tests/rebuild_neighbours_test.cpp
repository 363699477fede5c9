// --rebuild on disks whose FAT file systems have neighbours of other kinds (ext2, ext4,
// swap, a second FAT), made with sfdisk, mkfs.fat, mkfs.ext2/ext4, mkswap and mcopy,
// their tables and the FATs' boot sectors wiped: each FAT is bounded by what follows it,
// no sector outside the FATs' extents and the table areas changes, --restore gives the
// damaged disk back byte for byte, and once mtools has filled the FATs to the last
// cluster, fsck.fat, e2fsck and swaplabel still pass on every file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "program_run.h"
#include "rebuild_disks.h"

namespace {

using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;

struct Extent {
    uint64_t start;
    uint64_t sectors;
};

// A neighbour and the checker that must pass on it ("e2fsck -fn", "swaplabel").
struct Neighbour {
    Extent extent;
    const char* check;
};

struct Case {
    const char* name;
    uint64_t diskSectors;
    std::string make;  // shell commands over $IMG
    std::vector<uint64_t> wipe;
    std::vector<Extent> fats;  // as they were made, and as the rebuild must give them
    std::vector<Neighbour> neighbours;
    std::vector<Extent> tableAreas;  // the sectors a table may be written to
    std::vector<std::string> lines;  // in standard error
    // The partitions of the table after the rebuild, as sfdisk --dump gives them (blanks
    // and uuids left out); the same from the dry run's dump fed to sfdisk.
    std::vector<std::string> table;
    const char* verify = "";  // shell commands over $IMG that must pass after the rebuild
    // --geometry LBA:start=S for each FAT whose start nothing left on the disk pins down
    // (a user who knows the layout settles it so); without them, each is "not rebuilt".
    std::vector<std::string> settle = {};
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Sh(const std::string& command, int& status) { return rebuild_disks::CommandOutput(command, status); }

// An mtools command (mcopy, mdir) on the FAT at `start` of `image`.
std::string Mtools(const char* tool, const std::string& image, uint64_t start) {
    return std::string("MTOOLS_SKIP_CHECK=1 ") + tool + " -i '" + image + "@@" + std::to_string(start * 512) + "'";
}

// A floppy image with one file of `bytes` random bytes.
std::string Floppy(const std::string& name, int bytes) {
    return "mkfs.fat -C -F 12 " + name + " 1440 >/dev/null && head -c " + std::to_string(bytes) +
           " /dev/urandom > " + name + ".bin && MTOOLS_SKIP_CHECK=1 mcopy -i " + name + " " + name +
           ".bin ::FILE.BIN && ";
}

// Three files and a folder in the FAT at `start`: what the geometry is inferred from.
std::string Files(uint64_t start) {
    const std::string at = "$IMG@@" + std::to_string(start * 512);
    return "for n in 1 2 3; do head -c $((n*70000)) /dev/urandom > $IMG.$n && MTOOLS_SKIP_CHECK=1 mcopy -i " + at +
           " $IMG.$n ::G$n.BIN; done && MTOOLS_SKIP_CHECK=1 mmd -i " + at + " ::DIR";
}

// Five FAT16 drives of 10,017 sectors: C: at sector 63, D: to G: logical drives a track
// after the cylinders 10, 20, 30 and 40 of an extended partition (sfdisk places the EBRs).
std::string DosDrives() {
    std::string make = "printf 'start=63, size=10017, type=6\\nstart=10080, size=50400, type=5\\n";
    for (const int start : {10143, 20223, 30303, 40383}) make += "start=" + std::to_string(start) + ", size=10017, type=6\\n";
    make += "' | sfdisk -q $IMG";
    for (const int start : {63, 10143, 20223, 30303, 40383})
        make += " && mkfs.fat -F 16 -s 1 -a -g 16/63 -h " + std::to_string(start) + " --offset=" + std::to_string(start) +
                " $IMG 5008";
    return make;
}

// C: of type 04h (FAT16 under 32 MiB), the extended partition up to G:'s end, and the
// logical drives of type `logical` (the type their EBRs give, where those are kept).
std::vector<std::string> DosTable(int logical) {
    std::vector<std::string> table = {"start=63,size=10017,type=4", "start=10080,size=40320,type=5"};
    for (const int start : {10143, 20223, 30303, 40383})
        table.push_back("start=" + std::to_string(start) + ",size=10017,type=" + std::to_string(logical));
    return table;
}

// Five FAT16 file systems of 16 MiB at 1 MiB boundaries, 1 MiB apart, and no table.
std::string FiveFats() {
    std::string make = "true";
    for (const int start : {2048, 36864, 71680, 106496, 141312})
        make += " && mkfs.fat -F 16 -a --offset=" + std::to_string(start) + " $IMG 16384";
    return make;
}

// The lines standard error gives after "as sfdisk --dump prints it:", without "quorvan: ".
std::string Dumped(const std::string& err) {
    const size_t at = err.find("as sfdisk --dump prints it:\n");
    if (at == std::string::npos) return "";
    std::string dump;
    std::istringstream lines(err.substr(err.find('\n', at) + 1));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("quorvan: ", 0) != 0) break;
        line = line.substr(9);
        if (line.rfind("FAT", 0) == 0 || line.find(" at sector ") != std::string::npos) break;
        dump += line + "\n";
    }
    return dump;
}

// The partitions of an sfdisk --dump, blanks and uuids left out.
std::vector<std::string> Partitions(const std::string& dump) {
    std::vector<std::string> partitions;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" : start=");
        if (at == std::string::npos) continue;
        std::string p;
        for (const char ch : line.substr(at + 3))
            if (ch != ' ') p += ch;
        const size_t uuid = p.find(",uuid=");
        if (uuid != std::string::npos) p.erase(uuid, p.find(',', uuid + 1) - uuid);
        partitions.push_back(p);
    }
    return partitions;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"Fat12BeforeExt2", 20160,
         "printf 'start=63, size=8001, type=1\\nstart=8064, size=12096, type=83\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 12 -a -g 16/63 -h 63 --offset=63 $IMG 4000 && "
         "mkfs.ext2 -q -F -E offset=$((8064*512)) $IMG 6048k && " + Files(63),
         {0, 63},
         {{63, 8001}},
         {{{8064, 12096}, "e2fsck -fn"}},
         {{0, 1}},
         {"FAT12 at sector 64 (8,001 sectors from sector 63): wrote boot sector; its size, 8,001 sectors, up to the "
          "ext2 at sector 8,064"},
         {"start=63,size=8001,type=1", "start=8064,size=12096,type=83"},
         "",
         {"64:start=63"}},
        {"Fat16BeforeExt4", 131072,
         "printf 'start=2048, size=32768, type=6\\nstart=34816, type=83\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 16 -a --offset=2048 $IMG 16384 && "
         "mkfs.ext4 -q -F -E offset=$((34816*512)) $IMG 48128k && " + Files(2048),
         {0, 2048},
         {{2048, 32768}},
         {{{34816, 96256}, "e2fsck -fn"}},
         {{0, 1}},
         {"(32,768 sectors from sector 2,048): wrote boot sector; its size, 32,768 sectors, up to the ext4 at "
          "sector 34,816"},
         {"start=2048,size=32768,type=4", "start=34816,size=96256,type=83"},
         "",
         {"2049:start=2048"}},
        {"Fat16BeforeExt4InAGptWhoseBackupSurvives", 131072,
         "printf 'label: gpt\\nstart=2048, size=32768, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n"
         "start=34816, size=65536\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 16 -a --offset=2048 $IMG 16384 && "
         "mkfs.ext4 -q -F -E offset=$((34816*512)) $IMG 32768k && " + Files(2048),
         {0, 1, 2, 3, 2048},
         {{2048, 32768}},
         {{{34816, 65536}, "e2fsck -fn"}},
         {{0, 34}, {131072 - 33, 33}},
         {"(32,768 sectors from sector 2,048): wrote boot sector"},
         {"start=2048,size=32768,type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
          "start=34816,size=65536,type=0FC63DAF-8483-4772-8E79-3D69D8477DE4"}},
        {"Fat16BeforeSwap", 131072,
         "printf 'start=2048, size=32768, type=6\\nstart=34816, type=82\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 16 -a --offset=2048 $IMG 16384 && "
         "truncate -s $((96256*512)) $IMG.swap && mkswap -L NEXTDOOR $IMG.swap >/dev/null 2>&1 && "
         "dd if=$IMG.swap of=$IMG bs=512 seek=34816 conv=notrunc status=none && " + Files(2048),
         {0, 2048},
         {{2048, 32768}},
         {{{34816, 96256}, "swaplabel"}},
         {{0, 1}},
         {"its size, 32,768 sectors, up to the swap at sector 34,816"},
         {"start=2048,size=32768,type=4", "start=34816,size=96256,type=82"},
         "",
         {"2049:start=2048"}},
        {"LogicalFat32InAnIntactExtendedPartition", 262144,
         "printf 'start=2048, size=32768, type=6\\nstart=34816, type=5\\nstart=36864, size=73728, type=b\\n"
         "start=112640, size=20480, type=83\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 16 -a --offset=2048 $IMG 16384 && mkfs.fat -F 32 -a --offset=36864 $IMG 36864 && "
         "mkfs.ext2 -q -F -E offset=$((112640*512)) $IMG 10240k && "
         "true && " + Files(36864),
         {36864, 36865, 36870, 36871},
         {{2048, 32768}, {36864, 73728}},
         {{{112640, 20480}, "e2fsck -fn"}},
         {},
         // The EBR's entry gives the inference its start and size, so the rebuild has none to add.
         {"(73,728 sectors from sector 36,864): wrote FSInfo sector, backup FSInfo sector, backup boot sector, boot "
          "sector; in the extended partition"},
         {"start=2048,size=32768,type=6", "start=34816,size=227328,type=5", "start=36864,size=73728,type=b",
          "start=112640,size=20480,type=83"}},
        {"TwoFloppiesEndToEnd", 5760,
         "cd $(dirname $IMG) && " + Floppy("a.ima", 1450000) + Floppy("b.ima", 300000) + "cat a.ima b.ima > $IMG",
         {0, 2880},
         {{0, 2880}},
         {},
         {},
         // The second floppy's start: past the first's clusters in use, and likeliest right after
         // the first ends, but no sector left says so.
         {"FAT12 at sector 1 (2,880 sectors from sector 0): wrote boot sector",
          "FAT at sector 2,881: not rebuilt: its start is not pinned down (no boot sector, partition table entry or "
          "FSInfo sector says where; sector 2,880 may be its first); settle it with --geometry 2881:start=S"},
         {},
         "cd $(dirname $IMG) && MTOOLS_SKIP_CHECK=1 mcopy -n -i $IMG ::FILE.BIN a.back && cmp a.back a.ima.bin"},
        {"TwoFloppiesEndToEndTheSecondSettled", 5760,
         "cd $(dirname $IMG) && " + Floppy("a.ima", 1450000) + Floppy("b.ima", 300000) + "cat a.ima b.ima > $IMG",
         {0, 2880},
         {{0, 2880}, {2880, 2880}},
         {},
         {},
         {"FAT12 at sector 1 (2,880 sectors from sector 0): wrote boot sector",
          "FAT12 at sector 2,881 (2,880 sectors from sector 2,880): wrote boot sector"},
         {},
         "cd $(dirname $IMG) && MTOOLS_SKIP_CHECK=1 mcopy -n -i $IMG ::FILE.BIN a.back && cmp a.back a.ima.bin && "
         "MTOOLS_SKIP_CHECK=1 mcopy -n -i $IMG@@$((2880*512)) ::FILE.BIN b.back && cmp b.back b.ima.bin",
         {"2881:start=2880"}},
        // C: primary, D: to G: logical drives in an extended partition, as DOS's FDISK lays them.
        {"DosDrivesWhoseMbrIsGone", 60480, DosDrives(), {0},
         {{63, 10017}, {10143, 10017}, {20223, 10017}, {30303, 10017}, {40383, 10017}},
         {},
         {{0, 1}},
         {"partition table (MBR): a new MBR, its EBR chain kept, 1 entry"},
         DosTable(6)},
        {"DosDrivesWhoseMbrAndEbrsAreGone", 60480, DosDrives(), {0, 10080, 20222, 30302, 40382},
         {{63, 10017}, {10143, 10017}, {20223, 10017}, {30303, 10017}, {40383, 10017}},
         {},
         {{0, 1}, {10080, 1}, {20160, 1}, {30240, 1}, {40320, 1}},
         {"partition table (MBR): a new MBR with an EBR chain, 5 entries; wrote partition table (MBR), partition "
          "table (EBR) (4 sectors)"},
         DosTable(4)},
        {"EfiSystemPartitionOfAGptWhoseHeadersAreGone", 262144,
         "printf 'label: gpt\\nstart=2048, size=73728, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B\\n"
         "start=75776, size=100000\\n' | sfdisk -q $IMG && "
         "mkfs.fat -F 32 -s 1 -a --offset=2048 $IMG 36864 && mkfs.ext4 -q -F -E offset=$((75776*512)) $IMG 50000k && "
         "MTOOLS_SKIP_CHECK=1 mmd -i $IMG@@$((2048*512)) ::EFI ::EFI/BOOT && head -c 60000 /dev/urandom > $IMG.efi && "
         "MTOOLS_SKIP_CHECK=1 mcopy -i $IMG@@$((2048*512)) $IMG.efi ::EFI/BOOT/BOOTX64.EFI && "
         "dd if=/dev/zero of=$IMG bs=512 count=34 conv=notrunc status=none && "
         "dd if=/dev/zero of=$IMG bs=512 seek=$((262144-33)) count=33 conv=notrunc status=none",
         {},
         {{2048, 73728}},
         {{{75776, 100000}, "e2fsck -fn"}},
         {{0, 1}},
         {"partition table (MBR): a new MBR, 2 entries"},
         // libblkid names no size: the ext4's entry runs up to the next thing, the disk's end.
         {"start=2048,size=73728,type=ef", "start=75776,size=186368,type=83"}},
        {"FiveFatsWithoutATable", 176128, FiveFats(), {},
         {{2048, 32768}, {36864, 32768}, {71680, 32768}, {106496, 32768}, {141312, 32768}},
         {},
         {{0, 1}, {104448, 1}, {139264, 1}},
         {"partition table (MBR): a new MBR with an EBR chain, 5 entries"},
         {"start=2048,size=32768,type=4", "start=36864,size=32768,type=4", "start=71680,size=32768,type=4",
          "start=104448,size=69632,type=5", "start=106496,size=32768,type=4", "start=141312,size=32768,type=4"}},
    };
    return cases;
}

class RebuildBesideNeighbours : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        int status = 0;
        Sh("for t in sfdisk mkfs.fat mcopy fsck.fat mkfs.ext4 e2fsck mkswap swaplabel; do command -v $t || exit 1; done",
            status);
        if (status != 0) GTEST_SKIP() << "util-linux, dosfstools, mtools or e2fsprogs missing: run tools/setup.sh";
        image = folder / "disk.img";
        const Case& c = GetParam();
        std::ofstream(image, std::ios::binary).close();
        std::filesystem::resize_file(image, c.diskSectors * 512);
        const std::string made = Sh("IMG='" + image + "'; (" + c.make + ") >/dev/null", status);
        ASSERT_EQ(status, 0) << made;
        for (const uint64_t lba : c.wipe) testdisk::WriteSectorAt(image, lba, testdisk::Sector{});
    }
    // Whether `lba` lies where the rebuild may write: a FAT's extent or a table area.
    static bool Writable(const Case& c, uint64_t lba) {
        for (const std::vector<Extent>* list : {&c.fats, &c.tableAreas})
            for (const Extent& e : *list)
                if (lba >= e.start && lba < e.start + e.sectors) return true;
        return false;
    }
    // Copies files into the FAT at `fat` until mtools finds no byte free, each no longer
    // than the room left (a copy that runs out of room leaves a lost cluster behind).
    void Fill(const Extent& fat) const {
        const std::string chunk = folder / "chunk";
        int status = 0;
        for (int n = 0; n < 400; ++n) {
            const std::string listing = Sh(Mtools("mdir", image, fat.start) + " ::", status);
            const size_t at = listing.find(" bytes free");
            ASSERT_NE(at, std::string::npos) << listing;
            std::string digits;
            for (size_t i = listing.rfind('\n', at) + 1; i < at; ++i)
                if (listing[i] >= '0' && listing[i] <= '9') digits += listing[i];
            const uint64_t free = std::stoull(digits);
            if (free == 0) return;
            Sh("head -c " + std::to_string(std::min<uint64_t>(free, 1 << 20)) + " /dev/urandom > '" + chunk + "'",
               status);
            const std::string out = Sh(Mtools("mcopy", image, fat.start) + " '" + chunk + "' ::FILL" + std::to_string(n) + ".BIN",
                                       status);
            ASSERT_EQ(status, 0) << out;
        }
        ADD_FAILURE() << "the FAT at " << fat.start << " never filled";
    }
    // Runs `check` on a copy of `extent`; its output in `log`.
    bool Passes(const std::string& check, const Extent& extent, std::string& log) const {
        const std::string part = folder / "part.img";
        int status = 0;
        log = Sh("dd if='" + image + "' of='" + part + "' bs=512 skip=" + std::to_string(extent.start) + " count=" +
                      std::to_string(extent.sectors) + " status=none && " + check + " '" + part + "'",
                  status);
        return status == 0;
    }

    // The partitions of what sfdisk makes of the table dump `dump` on a blank disk.
    std::vector<std::string> TablePartitions(const std::string& dump) const {
        if (dump.empty()) return {};
        const std::string blank = folder / "blank.img", script = folder / "dump.sfdisk";
        std::ofstream(script) << dump;
        int status = 0;
        const std::string out = Sh("rm -f '" + blank + "' && truncate -s " + std::to_string(GetParam().diskSectors * 512) +
                                       " '" + blank + "' && sfdisk -q '" + blank + "' < '" + script + "'",
                                   status);
        EXPECT_EQ(status, 0) << out << dump;
        return Partitions(Sh("sfdisk --dump '" + blank + "'", status));
    }

    Folder folder;
    std::string image;
};

TEST_P(RebuildBesideNeighbours, WritesOnlyTheFatsAndTablesAndTheNeighboursStaySound) {
    const Case& c = GetParam();
    const testdisk::Image damaged = testdisk::ReadImage(image);
    // The dry run's table, fed to sfdisk on a blank disk of the same size.
    std::vector<std::string> settle;
    for (const std::string& s : c.settle) settle.insert(settle.end(), {"--geometry", s});
    const auto args = [&](std::vector<std::string> options) {
        options.insert(options.begin(), settle.begin(), settle.end());
        options.insert(options.begin(), {"--disk", image, "--deep", "--rebuild"});
        options.push_back("1");
        return options;
    };
    if (!c.settle.empty()) {
        const Ended unsettled = Quorvan({"--disk", image, "--deep", "--rebuild", "--dry-run", "1"});
        for (const std::string& s : c.settle)
            EXPECT_NE(unsettled.err.find("FAT at sector " + host::Grouped(std::stoull(s)) +
                                         ": not rebuilt: its start is not pinned down"),
                      std::string::npos)
                << unsettled.err;
    }
    const Ended dry = Quorvan(args({"--dry-run"}));
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TablePartitions(Dumped(dry.err)), c.table) << dry.err;
    const std::string journal = folder / "rebuild.qvu";
    const std::string json = folder / "run.json";
    const Ended run = Quorvan(args({"--undo", journal, "--json", json}));
    int status = 0;
    ASSERT_EQ(run.code, 0) << run.err;
    for (const std::string& line : c.lines) EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    EXPECT_EQ(Partitions(Sh("sfdisk --dump '" + image + "'", status)), c.table);
    // The JSON report names each neighbour.
    const nlohmann::json report = nlohmann::json::parse(program_run::ReadFile(json))["quorvan"]["rebuild"];
    for (const Neighbour& n : c.neighbours) {
        bool named = false;
        for (const auto& found : report["neighbours"]) named = named || found["start"].get<uint64_t>() == n.extent.start;
        EXPECT_TRUE(named) << "the neighbour at " << n.extent.start << ": " << report["neighbours"].dump();
    }
    const testdisk::Image rebuilt = testdisk::ReadImage(image);
    for (const uint64_t lba : testdisk::ChangedSectors(damaged, rebuilt))
        EXPECT_TRUE(Writable(c, lba)) << "sector " << lba << " lies outside the FATs and the table";

    if (*c.verify != '\0') {
        const std::string out = Sh("IMG='" + image + "'; " + c.verify, status);
        EXPECT_EQ(status, 0) << c.verify << ":\n" << out;
    }

    const Ended restore = Quorvan({"--restore", journal, "--disk", image});
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_TRUE(testdisk::ReadImage(image) == damaged) << "the damaged disk, byte for byte";
    for (const uint64_t lba : testdisk::ChangedSectors(damaged, rebuilt)) testdisk::WriteSectorAt(image, lba, rebuilt[lba]);

    std::string log;
    for (const Extent& fat : c.fats) {
        Fill(fat);
        EXPECT_TRUE(Passes("fsck.fat -n", fat, log)) << "the FAT at " << fat.start << ":\n" << log;
    }
    for (const Neighbour& n : c.neighbours)
        EXPECT_TRUE(Passes(n.check, n.extent, log)) << n.check << " at " << n.extent.start << ":\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Disks, RebuildBesideNeighbours, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
