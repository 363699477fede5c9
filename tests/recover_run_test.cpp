// --recover on disks made by mkfs.fat and filled by mtools, their partition table and boot
// sectors wiped and a FAT copy damaged: every file comes back byte for byte with its path,
// long name and modification time, as mtools reads it from the undamaged disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

program_run::Ended Recover(const Disk& d, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--deep", "--recover", d.out, "--json", d.json};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--disk", d.image, "1"});
    return program_run::Quorvan(args, UTC);
}

class Recovery : public testing::TestWithParam<Layout> {};

TEST_P(Recovery, EveryFileByteForByteWithoutBootSectorsAndWithACopyDamaged) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    const Layout l = GetParam();
    Disk d;
    ASSERT_TRUE(fat_disks::MakeFileSystem(d.image, l));
    ASSERT_TRUE(fat_disks::CopyOutWithMtools(d.image, l.start, d.reference));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(d.image, l.start);
    ASSERT_TRUE(fat_disks::FillSectors(d.image, 0, 1, 0));  // the partition table
    ASSERT_TRUE(fat_disks::WipeBootSectors(d.image, l.start, l.fatBits));
    ASSERT_TRUE(fat_disks::FillSectors(d.image, stated.fat1 + 1, 1, 0xF6));  // fdisk's filler in copy 1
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

INSTANTIATE_TEST_SUITE_P(Layouts, Recovery,
                         testing::Values(Layout{12, 63, 8192, 1, 4, 224}, Layout{16, 2048, 65536, 4, 4, 512},
                                         Layout{16, 0, 40960, 1, 1, 1024}, Layout{32, 63, 139264, 32, 1, 0},
                                         Layout{32, 2048, 270336, 0, 4, 0}));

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
    EXPECT_EQ(deleted.err, "quorvan: --deleted goes with --recover DIR\n");
}

}  // namespace
