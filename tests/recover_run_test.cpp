// --recover on disks made by mkfs.fat and filled by mtools, their partition table and boot
// sectors wiped and a FAT copy damaged: every file comes back byte for byte with its path,
// long name and modification time, as mtools reads it from the undamaged disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "fat_disks.h"
#include "program_run.h"

namespace {

using fat_disks::Layout;
using program_run::Shell;

const std::map<std::string, std::string> UTC = {{"TZ", "UTC"}};

// Every entry under `folder` with its size and modification time, one a line, sorted.
std::string Listing(const std::string& folder, const std::string& list) {
    if (!Shell("cd '" + folder + "' && find . -mindepth 1 -printf '%P %y %s %T@\\n' | sort > '" + list + "'")) return "";
    return program_run::ReadFile(list);
}

struct Disk {
    program_run::Folder folder;
    std::string image = folder / "disk.img";
    std::string reference = folder / "mtools";
    std::string out = folder / "out";
    std::string json = folder / "run.json";
};

// quorvan --deep --recover OUT --json JSON, then `more`, then the disk (default: the image).
program_run::Ended Recover(const Disk& d, const std::vector<std::string>& more = {},
                           const std::vector<std::string>& disk = {}) {
    std::vector<std::string> args = {"--deep", "--recover", d.out, "--json", d.json};
    args.insert(args.end(), more.begin(), more.end());
    if (disk.empty()) args.insert(args.end(), {"--disk", d.image});
    args.insert(args.end(), disk.begin(), disk.end());
    args.push_back("1");
    return program_run::Quorvan(args, UTC);
}

struct Damage {
    Layout layout;
    uint8_t fatSectorByte;  // what the second sector of copy 1 is filled with
};

class Recovery : public testing::TestWithParam<Damage> {};

TEST_P(Recovery, EveryFileByteForByteWithoutBootSectorsAndWithACopyDamaged) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    const Layout l = GetParam().layout;
    Disk d;
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, l));
    ASSERT_TRUE(fat_disks::CopyOutWithMtools(d.image, l.start, d.reference));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(d.image, l.start);
    ASSERT_TRUE(fat_disks::FillSectors(d.image, 0, 1, 0));  // the partition table
    ASSERT_TRUE(fat_disks::WipeBootSectors(d.image, l.start, l.fatBits));
    ASSERT_TRUE(fat_disks::FillSectors(d.image, stated.fat1 + 1, 1, GetParam().fatSectorByte));
    ASSERT_TRUE(Shell("sha1sum < '" + d.image + "' > '" + d.folder / "before.sha1" + "'"));

    const program_run::Ended run = Recover(d, {"--deleted"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string recovered = d.out + "/" + std::to_string(stated.fat1);
    EXPECT_TRUE(Shell("diff -r '" + d.reference + "' '" + recovered + "'")) << run.err;
    EXPECT_EQ(Listing(recovered, d.folder / "recovered.list"), Listing(d.reference, d.folder / "mtools.list"));
    EXPECT_TRUE(Shell("seq 1 700 | cmp -s - '" + recovered + ".deleted/_ONE.TXT'"));
    EXPECT_TRUE(Shell("[ $(ls '" + d.out + "' | wc -l) -eq 2 ]"));  // nothing else
    EXPECT_TRUE(Shell("sha1sum < '" + d.image + "' | cmp -s - '" + d.folder / "before.sha1" + "'"));  // only read

    const auto report = nlohmann::json::parse(program_run::ReadFile(d.json));
    const auto& fs = report["quorvan"]["fats"].at(0)["filesystem"];
    EXPECT_EQ(fs["source"], "inferred");
    const auto& files = fs["recovery"]["files"];
    EXPECT_EQ(files.size(), 313u);  // 312 in the tree, one deleted
    for (const auto& f : files) EXPECT_EQ(f["state"], "intact") << f["path"];
    EXPECT_EQ(fs["recovery"]["files_marked"], 0);
    EXPECT_NE(run.err.find("312 files and 4 folders recovered into " + recovered), std::string::npos) << run.err;
}

// Copy 1's second sector holds fdisk's filler (F6h) or zeros.
INSTANTIATE_TEST_SUITE_P(Layouts, Recovery,
                         testing::Values(Damage{{12, 63, 8192, 1, 4, 224}, 0xF6}, Damage{{16, 2048, 65536, 4, 4, 512}, 0x00},
                                         Damage{{16, 0, 40960, 1, 1, 1024}, 0xF6}, Damage{{32, 63, 139264, 32, 1, 0}, 0x00},
                                         Damage{{32, 2048, 270336, 0, 4, 0}, 0xF6}),
                         [](const testing::TestParamInfo<Damage>& param) {
                             return fat_disks::LayoutName(param.param.layout) + (param.param.fatSectorByte == 0 ? "Zeroed" : "Filler");
                         });

// File systems whose geometry was once pinned down wrong (their files marked intact with
// other bytes): large clusters with a large root, FAT16 at sector 63, a small FAT12 at 1 MiB
// with 4 sectors a cluster, a 2 GiB FAT32 to the disk's end, an 8 MiB FAT12 at 8 sectors
// a cluster with 224 root entries.
INSTANTIATE_TEST_SUITE_P(OnceInferredWrong, Recovery,
                         testing::Values(Damage{{16, 0, 131072, 0, 32, 1024}, 0x00}, Damage{{16, 0, 262144, 0, 64, 0}, 0xF6},
                                         Damage{{16, 63, 409600, 0, 64, 0}, 0x00}, Damage{{12, 2048, 8192, 0, 4, 0}, 0xF6},
                                         Damage{{32, 2048, 4192256, 0, 8, 0}, 0x00}, Damage{{12, 0, 16384, 0, 8, 224}, 0xF6}),
                         [](const testing::TestParamInfo<Damage>& param) {
                             return fat_disks::LayoutName(param.param.layout) + (param.param.fatSectorByte == 0 ? "Zeroed" : "Filler");
                         });

// The state the JSON report gives the file at `path` (under the recovered folder).
std::string StateOf(const nlohmann::json& files, const std::string& path) {
    for (const auto& f : files)
        if (f["path"].get<std::string>() == path) return f["state"];
    return "(not recovered)";
}

std::string Entry16(uint32_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

// A stick of FAT16, one sector a cluster, its boot sector wiped: in copy 2 a chain's first
// link differs but is plausible (disputed), in both copies another leads into free space.
TEST(RecoverRun, FilesThroughADisputedEntryOrABrokenChainAreMarked) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    const Layout l{16, 0, 40960, 1, 1, 512};
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, l));
    ASSERT_TRUE(fat_disks::CopyOutWithMtools(d.image, l.start, d.reference));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(d.image, l.start);
    // Both past the FAT's first sector, which the scan compares to find the twin copy.
    const uint32_t disputed = fat_disks::FirstClusterOf(d.image, 0, "::/big/file300.txt");
    const uint32_t broken = fat_disks::FirstClusterOf(d.image, 0, "::/FRAGMENT.BIN");
    const uint32_t other = fat_disks::FirstClusterOf(d.image, 0, "::/SIZE4097.BIN");
    const uint32_t longer = fat_disks::FirstClusterOf(d.image, 0, "::/big/file299.txt");
    ASSERT_TRUE(disputed >= 256 && broken >= 256 && other > 2 && longer > 256) << disputed << " " << broken << " " << longer;
    const uint64_t copy1 = stated.fat1 * 512, copy2 = (stated.fat1 + stated.fatSectors) * 512;
    const uint32_t freeCluster = 40000;  // beyond every file of the tree
    ASSERT_TRUE(fat_disks::WriteBytes(d.image, copy2 + 2 * disputed, Entry16(other)));
    ASSERT_TRUE(fat_disks::WriteBytes(d.image, copy1 + 2 * broken, Entry16(freeCluster)));
    ASSERT_TRUE(fat_disks::WriteBytes(d.image, copy2 + 2 * broken, Entry16(freeCluster)));
    // A one-cluster file whose chain runs on into a second cluster: longer than its size.
    const uint32_t tail = 39000;
    for (uint64_t copy : {copy1, copy2})
        ASSERT_TRUE(fat_disks::WriteBytes(d.image, copy + 2 * longer, Entry16(tail)) &&
                    fat_disks::WriteBytes(d.image, copy + 2 * tail, Entry16(0xFFFF)));
    ASSERT_TRUE(fat_disks::WipeBootSectors(d.image, 0, 16));

    const program_run::Ended run = Recover(d);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string top = std::to_string(stated.fat1);
    const auto report = nlohmann::json::parse(program_run::ReadFile(d.json));
    const auto& fs = report["quorvan"]["fats"].at(0)["filesystem"];
    EXPECT_EQ(fs["disputed_entries"], nlohmann::json::array({disputed}));
    const auto& files = fs["recovery"]["files"];
    EXPECT_EQ(StateOf(files, top + "/big/file300.txt"), "through a disputed FAT entry");
    EXPECT_EQ(StateOf(files, top + "/FRAGMENT.BIN"), "chain broken");
    EXPECT_EQ(StateOf(files, top + "/big/file299.txt"), "chain broken");
    EXPECT_EQ(StateOf(files, top + "/SIZE4097.BIN"), "intact");
    EXPECT_EQ(fs["recovery"]["files_marked"], 3);
    // Copy 1's link was taken: the disputed file is whole.
    EXPECT_TRUE(Shell("cmp -s '" + d.reference + "/big/file300.txt' '" + d.out + "/" + top + "/big/file300.txt'"));
    EXPECT_NE(run.err.find(", 3 files marked"), std::string::npos) << run.err;
}

// Names patched in the root folder of a FAT16 stick: a long name with a '/', another with
// a control byte, two short names made the same.
TEST(RecoverRun, NamesFromTheDiskNeverBecomePaths) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    const Layout l{16, 0, 40960, 1, 1, 512};
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, l));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(d.image, l.start);
    const uint64_t root = (stated.fat1 + 2 * stated.fatSectors) * 512;
    std::string folder = fat_disks::ReadBytes(d.image, root, 512 * 32);
    const auto patch = [&](const std::string& from, const std::string& to) {
        const size_t at = folder.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        folder.replace(at, to.size(), to);
    };
    patch(std::string("A\0 \0l\0o\0", 8), std::string("A\0 \0l\0/\0", 8));
    patch(std::string("M\0i\0x\0", 6), std::string("M\0i\0\x01\0", 6));
    patch("SIZE1   BIN", "SIZE0   BIN");
    ASSERT_TRUE(fat_disks::WriteBytes(d.image, root, folder));
    ASSERT_TRUE(fat_disks::WipeBootSectors(d.image, 0, 16));

    const program_run::Ended run = Recover(d);
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string top = d.out + "/" + std::to_string(stated.fat1);
    EXPECT_TRUE(program_run::Exists(top + "/A l%2Fng file name.txt")) << run.err;
    EXPECT_TRUE(Shell("[ $(find '" + top + "' -name '*[[:cntrl:]]*' | wc -l) -eq 0 ] && "
                      "[ $(find '" + top + "' -type f | wc -l) -eq 312 ]")) << run.err;
    EXPECT_TRUE(program_run::Exists(top + "/Mi%01edCase.Txt"));
    EXPECT_TRUE(Shell("[ $(cat '" + top + "/SIZE0.BIN' '" + top + "/SIZE0~2.BIN' | wc -c) -eq 1 ]"));
    EXPECT_FALSE(program_run::Exists(top + "/A l"));
    EXPECT_TRUE(Shell("[ $(find '" + d.folder.Path() + "' -mindepth 1 -newer '" + d.image + "' -not -path '" + d.out +
                      "*' -not -name run.json | wc -l) -eq 0 ]"));  // nothing written beside the folder
}

// A GPT disk (sfdisk, one FAT32 partition) whose protective MBR, both GPT headers and
// boot sectors are wiped, read through an --offset window of 100 sectors before it, with
// the progress line on: the files come back, and the line said what it was copying.
TEST(RecoverRun, AGptDiskWithItsTablesWipedThroughAnOffsetWindow) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    const std::string gpt = d.folder / "gpt.img";
    ASSERT_TRUE(Shell("truncate -s 100M '" + gpt + "' && printf 'label: gpt\\n,,EBD0A0A2-B9E5-4433-87C0-68B9B26599C7\\n' | "
                      "sfdisk -q '" + gpt + "'"));
    const Layout l{32, 2048, 200704, 0, 1, 0};
    ASSERT_TRUE(fat_disks::MakeFileSystem(gpt, l));
    ASSERT_TRUE(fat_disks::CopyOutWithMtools(gpt, l.start, d.reference));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(gpt, l.start);
    ASSERT_TRUE(fat_disks::FillSectors(gpt, 0, 34, 0));                 // protective MBR, GPT header and entries
    ASSERT_TRUE(fat_disks::FillSectors(gpt, 100 * 2048 - 33, 33, 0));   // the backup GPT
    ASSERT_TRUE(fat_disks::WipeBootSectors(gpt, l.start, 32));
    ASSERT_TRUE(Shell("head -c 51200 /dev/urandom > '" + d.image + "' && cat '" + gpt + "' >> '" + d.image + "'"));

    const program_run::Ended run = Recover(d, {"--progress"}, {"--disk", d.image, "--offset", "100"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string recovered = d.out + "/" + std::to_string(stated.fat1);
    EXPECT_TRUE(Shell("diff -r '" + d.reference + "' '" + recovered + "'")) << run.err;
    EXPECT_NE(run.err.find("\rquorvan: recovering FAT at sector "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("FAT32 at sector " ), std::string::npos);
}

// mkfs.fat makes a FAT32 of fewer clusters than the type asks when told to; The Sleuth Kit
// finds no file in it. The run says so and ends with exit code 1, rather than an empty folder
// passing for the disk's contents.
TEST(RecoverRun, AFileSystemTheReaderCannotReadIsSaidSo) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    ASSERT_TRUE(Shell("truncate -s 100M '" + d.image + "' && mkfs.fat -F 32 -s 4 -a -R 32 '" + d.image + "' >/dev/null 2>&1"));
    const program_run::Ended run = Recover(d);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("FAT32 at sector 32: its files could not be read: a FAT32 of fewer than 65,525 clusters"),
              std::string::npos)
        << run.err;
    const auto report = nlohmann::json::parse(program_run::ReadFile(d.json));
    EXPECT_FALSE(report["quorvan"]["fats"].at(0)["filesystem"]["recovery"]["error"].is_null());
}

TEST(RecoverRun, RefusesAFolderThatIsNotEmptyBeforeTheRun) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, {16, 0, 40960, 1, 1, 512}));
    ASSERT_TRUE(Shell("mkdir '" + d.out + "' && echo mine > '" + d.out + "/keep.txt'"));
    const program_run::Ended run = Recover(d);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");  // refused before the run
    EXPECT_EQ(run.err, "quorvan: --recover " + d.out + ": the folder is not empty\n");
    EXPECT_EQ(program_run::ReadFile(d.out + "/keep.txt"), "mine\n");
    EXPECT_FALSE(program_run::Exists(d.json));
    const program_run::Ended deleted = program_run::Quorvan({"--deleted", "--disk", d.image, "1"});
    EXPECT_EQ(deleted.code, 1);
    EXPECT_EQ(deleted.err, "quorvan: --deleted goes with --recover DIR or --list\n");
}

// --list on the mtools tree: every file with its path and size as mtools copies them out,
// nothing written anywhere, the report unchanged; the same in the JSON report.
TEST(RecoverRun, ListGivesTheTreeWithoutCopying) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    const Layout l{16, 0, 40960, 1, 1, 512};
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, l));
    ASSERT_TRUE(fat_disks::CopyOutWithMtools(d.image, l.start, d.reference));
    const program_run::Ended plain = program_run::Quorvan({"--deep", "--disk", d.image, "1"}, UTC);
    const program_run::Ended run =
        program_run::Quorvan({"--deep", "--list", "--json", d.json, "--disk", d.image, "1"}, UTC, d.folder.Path());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    EXPECT_TRUE(Shell("[ $(ls '" + d.folder.Path() + "' | wc -l) -eq 3 ]"));  // disk.img, mtools, run.json: nothing copied

    const auto report = nlohmann::json::parse(program_run::ReadFile(d.json));
    std::string listed;
    for (const auto& f : report["quorvan"]["fats"].at(0)["filesystem"]["listing"]["files"])
        listed += f["path"].get<std::string>() + " " + std::to_string(f["size"].get<uint64_t>()) + "\n";
    const std::string sorted = d.folder / "listed";
    std::ofstream(sorted) << listed;
    ASSERT_TRUE(Shell("sort -o '" + sorted + "' '" + sorted + "' && cd '" + d.reference +
                      "' && find . -type f -printf '%P %s\\n' | sort > '" + d.folder / "mtools.list" + "'"));
    EXPECT_EQ(program_run::ReadFile(sorted), program_run::ReadFile(d.folder / "mtools.list"));
    EXPECT_NE(run.err.find(": big/file300.txt: "), std::string::npos) << run.err.substr(0, 3000);
    EXPECT_NE(run.err.find(": 312 files and 4 folders listed, 0 files marked, 0 entries left out\n"), std::string::npos);
}

}  // namespace

namespace {

// mformat's FAT32 sets the top bits of the FAT's entry 0, which once made it read as FAT16
// and refused: with its boot sector, FSInfo and backups wiped, every file comes back.
TEST(RecoverRun, MformatsFat32WithItsHeadWipedComesBackWhole) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Disk d;
    ASSERT_TRUE(Shell("cd '" + d.folder.Path() + "' && truncate -s 300M disk.img && mformat -i disk.img -T 614400 -h 255 -s 63 -c 1 -F :: && "
                      "mkdir -p t/A/B && for i in $(seq 1 25); do head -c $((i * 1537)) /dev/urandom > t/F$i.BIN; done && "
                      "head -c 9000 /dev/urandom > t/A/B/DEEP.DAT && export MTOOLS_SKIP_CHECK=1 && mcopy -s -i disk.img t/* :: && "
                      "mkdir mtools && mcopy -s -n -i disk.img '::/*' mtools/"));
    for (uint64_t lba : {0, 1, 6, 7}) ASSERT_TRUE(fat_disks::FillSectors(d.image, lba, 1, 0));
    const program_run::Ended run = Recover(d);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("FAT32 at sector 32: 1 sector a cluster, root folder at cluster 2, 614,400 sectors from sector 0"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Shell("diff -r '" + d.reference + "' '" + d.out + "/32'")) << run.err;
}

}  // namespace
