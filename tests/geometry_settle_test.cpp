// Where the disk leaves several geometries, the refusal names them and how to settle it;
// --geometry settles it; --recover says which FAT it left unread and exits 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fat_disks.h"
#include "host/cli/options/option_values.h"
#include "program_run.h"

namespace {

using program_run::Shell;

// A FAT16 of 20,480 sectors at 4 sectors a cluster on a 100 MiB disk, one small file in
// its root, no folder: 4 and 8 sectors a cluster fit alike.
struct TiedDisk {
    program_run::Folder folder;
    std::string image = folder / "disk.img";
    fat_disks::StatedFat stated{};
    bool made = false;
    TiedDisk() {
        made = Shell("truncate -s 100M '" + image + "' && mkfs.fat -F 16 -s 4 -M 0xF8 --invariant '" + image +
                     "' 20480 >/dev/null 2>&1 && printf 'settled' > '" + folder / "A.TXT" + "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" +
                     image + "' '" + folder / "A.TXT" + "' ::");
        stated = fat_disks::ReadStatedFat(image, 0);
        made = made && fat_disks::WipeBootSectors(image, 0, 16);
    }
};

program_run::Ended Recover(const TiedDisk& d, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--deep", "--recover", d.folder / "out", "--json", d.folder / "run.json"};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--disk", d.image, "1"});
    return program_run::Quorvan(args, {{"TZ", "UTC"}});
}

TEST(SettleGeometry, ARefusedFileSystemIsSaidUnreadExits1AndIsReadOnceSettled) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    TiedDisk d;
    ASSERT_TRUE(d.made);
    const std::string lba = std::to_string(d.stated.fat1);
    program_run::Ended run = Recover(d, {});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("settle it with --geometry " + lba + ":cluster=N,root=M[,start=S]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvan: FAT at sector " + lba + ": no files recovered: its file system cannot be pinned down"),
              std::string::npos)
        << run.err;
    const auto refused = nlohmann::json::parse(program_run::ReadFile(d.folder / "run.json"));
    const auto& fs = refused["quorvan"]["fats"].at(0)["filesystem"];
    EXPECT_FALSE(fs["recovery"]["error"].is_null());
    bool listed = false;  // the true geometry among the candidates
    for (const auto& c : fs["candidates"]) listed = listed || (c["cluster_sectors"] == 4 && c["root_entries"] == 512);
    EXPECT_TRUE(listed) << fs["candidates"].dump();

    ASSERT_TRUE(Shell("rm -rf '" + d.folder / "out" + "'"));
    run = Recover(d, {"--geometry", lba + ":cluster=4,root=512,start=0"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("FAT16 at sector " + lba + ": 4 sectors a cluster, 512 root entries"), std::string::npos) << run.err;
    EXPECT_EQ(program_run::ReadFile(d.folder / "out" + "/" + lba + "/A.TXT"), "settled");
    // The line and the JSON say the user settled it, not the disk alone.
    EXPECT_NE(run.err.find("; as --geometry settles it, the folders agreeing"), std::string::npos) << run.err;
    EXPECT_EQ(refused["quorvan"]["fats"].at(0)["filesystem"]["settled"], false);
    EXPECT_EQ(nlohmann::json::parse(program_run::ReadFile(d.folder / "run.json"))["quorvan"]["fats"].at(0)["filesystem"]["settled"],
              true);

    // A settled geometry the disk contradicts (a root folder reaching into the file's
    // cluster) is refused, not taken.
    ASSERT_TRUE(Shell("rm -rf '" + d.folder / "out" + "'"));
    run = Recover(d, {"--geometry", lba + ":cluster=4,root=1024"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("the geometry --geometry settles does not fit"), std::string::npos) << run.err;
}

TEST(SettleGeometry, TheOptionsValueIsReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t cluster;
    };
    for (const Case& c : {Case{"2049:cluster=4,root=512,start=0", true, 4}, Case{"64:cluster=128", true, 128},
                          Case{"64:cluster=3", false, 0}, Case{"64:cluster=256", false, 0}, Case{"64:root=512", false, 0},
                          Case{"64:cluster=4,root=500", false, 0}, Case{"64:cluster=4,start=64", false, 0},
                          Case{"64:cluster=4,cluster=8", false, 0}, Case{"cluster=4", false, 0}, Case{"64:cluster=4,size=9", false, 0},
                          Case{"x:cluster=4", false, 0}, Case{"64:start=63", true, 0}, Case{"64:start=64", false, 0},
                          Case{"64:root=512,start=0", false, 0}}) {
        host::SettledGeometry settled;
        EXPECT_EQ(host::ParseSettledGeometry(c.text, settled), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(settled.sectorsPerCluster, c.cluster) << c.text;
        }
    }
    const program_run::Ended run = program_run::Quorvan({"--geometry", "64:cluster=4", "1"}, {});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("--geometry goes with --file-systems, --recover or --rebuild"), std::string::npos) << run.err;
}

}  // namespace
