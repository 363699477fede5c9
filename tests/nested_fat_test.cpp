// FATs found inside another file system found: a floppy image stored as a file (whole, or
// in fragments), an old FAT12 left in a newer FAT32's space. Each is said to be inside, its
// files go only into <LBA>.inside/, every one marked, and --rebuild writes nothing for it.
// The files of an image stored as a file are read through that file's clusters: they are
// the bytes mtools reads from the image file copied out of the outer file system.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fat_disks.h"
#include "host/bytes/number_text.h"
#include "program_run.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using program_run::Ended;
using program_run::Exists;
using program_run::Folder;
using program_run::Quorvan;
using program_run::Shell;
using testing_support::TempImage;

constexpr uint64_t MIB = 2048;  // sectors

enum class Placing { AsAFile, AsAFragmentedFile, InFreedSpace, InReusedSpace };

struct NestedCase {
    const char* name;
    std::string outerOptions;  // mkfs.fat's
    Placing placing;
    const char* kind;  // the JSON's
};

std::string Mtools(const std::string& command, const std::string& image, const std::string& rest) {
    return "MTOOLS_SKIP_CHECK=1 " + command + " -i '" + image + "' " + rest + " >/dev/null 2>&1";
}

// A file system of `sectors` made in the file `path` and filled with three files of n times
// `unit` bytes.
void MakeImage(const std::string& path, uint64_t sectors, const std::string& options, int unit) {
    ASSERT_TRUE(Shell("rm -f '" + path + "' && mkfs.fat -C " + options + " '" + path + "' " +
                      std::to_string(sectors / 2) + " >/dev/null 2>&1"));
    ASSERT_TRUE(Shell("d=$(mktemp -d) && for n in 1 2 3; do head -c $((n * " + std::to_string(unit) +
                      ")) /dev/urandom > $d/OLD$n.BIN; done && " + Mtools("mcopy", path, "$d/*.BIN ::") + " && rm -rf $d"));
}

// The sector where cluster `cluster` of the superfloppy file system in `image` begins.
uint64_t ClusterLba(const TempImage& image, uint32_t cluster) {
    const testing_support::Sector boot = image.Read(0);
    const testing_support::BootSectorFat fat = testing_support::FirstFatOf(boot.data(), 0);
    const uint32_t rootEntries = boot[17] | boot[18] << 8;
    return fat.start + 2 * fat.size + (rootEntries * 32 + 511) / 512 + uint64_t{cluster - 2} * boot[13];
}

json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in).at("quorvan");
}

// Places the inner file system; returns the sector its image starts at.
uint64_t Place(const TempImage& disk, const NestedCase& c, const std::string& inner) {
    const std::string path = disk.Path();
    if (c.placing == Placing::AsAFile) {
        EXPECT_TRUE(Shell("head -c 3000 /dev/urandom > '" + inner + ".a' && " + Mtools("mcopy", path, "'" + inner + ".a' ::/A.BIN")));
        EXPECT_TRUE(Shell("cp '" + inner + "' '" + inner + ".img' && " + Mtools("mcopy", path, "'" + inner + ".img' ::/FLOPPY.IMG")));
        return ClusterLba(disk, fat_disks::FirstClusterOf(path, 0, "::/FLOPPY.IMG"));
    }
    if (c.placing == Placing::AsAFragmentedFile) {
        // A hole of 300,000 bytes between A.BIN and C.BIN; with the FSInfo's next free cluster
        // unknown, mtools fills the hole first, so the image lies in two fragments.
        for (const char* name : {"A", "B", "C"})
            EXPECT_TRUE(Shell("head -c " + std::string(*name == 'B' ? "300000" : "100000") + " /dev/urandom > '" + inner +
                              "." + name + "' && " + Mtools("mcopy", path, "'" + inner + "." + name + "' ::/" + name + ".BIN")));
        EXPECT_TRUE(Shell(Mtools("mdel", path, "::/B.BIN")));
        EXPECT_TRUE(Shell("printf '\\377\\377\\377\\377' | dd of='" + path + "' bs=1 seek=" + std::to_string(512 + 0x1EC) +
                          " conv=notrunc status=none"));
        EXPECT_TRUE(Shell("cp '" + inner + "' '" + inner + ".img' && " + Mtools("mcopy", path, "'" + inner + ".img' ::/FLOPPY.IMG")));
        return ClusterLba(disk, fat_disks::FirstClusterOf(path, 0, "::/FLOPPY.IMG"));
    }
    // A file of 1 MiB deleted; with a file after it, the inner image spills over that one's clusters.
    EXPECT_TRUE(Shell("head -c 1048576 /dev/urandom > '" + inner + ".a' && " + Mtools("mcopy", path, "'" + inner + ".a' ::/FIRST.BIN")));
    const uint64_t at = ClusterLba(disk, fat_disks::FirstClusterOf(path, 0, "::/FIRST.BIN"));
    if (c.placing == Placing::InReusedSpace) {
        EXPECT_TRUE(Shell("head -c 4194304 /dev/urandom > '" + inner + ".b' && " + Mtools("mcopy", path, "'" + inner + ".b' ::/NEW.BIN")));
    }
    EXPECT_TRUE(Shell(Mtools("mdel", path, "::/FIRST.BIN")));
    EXPECT_TRUE(Shell("dd if='" + inner + "' of='" + path + "' bs=512 seek=" + std::to_string(at) +
                      " conv=notrunc status=none"));
    return at;
}

TEST(NestedFat, IsSaidInsideRecoveredApartAndNeverRebuilt) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    const NestedCase cases[] = {
        {"a floppy image stored as a file on a FAT16", "-F 16", Placing::AsAFile, "file"},
        {"a floppy image stored in fragments as a file on a FAT32", "-F 32 -s 1", Placing::AsAFragmentedFile, "file"},
        {"an old FAT12 in a FAT32's freed space", "-F 32 -s 1", Placing::InFreedSpace, "free_space"},
        {"an old FAT12 in a FAT32's space, partly reused", "-F 32 -s 1", Placing::InReusedSpace, "reused_space"},
    };
    for (const NestedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempImage disk(64 * MIB);
        Folder work;
        ASSERT_TRUE(Shell("mkfs.fat " + c.outerOptions + " '" + disk.Path() + "' " + std::to_string(64 * MIB / 2) +
                          " >/dev/null 2>&1"));
        const bool asAFile = c.placing == Placing::AsAFile || c.placing == Placing::AsAFragmentedFile;
        // Files that run past the first fragment (300,000 bytes) of a fragmented image.
        MakeImage(work / "inner.img", 2880, "-F 12", c.placing == Placing::AsAFragmentedFile ? 150000 : 7000);
        const uint64_t innerStart = Place(disk, c, work / "inner.img");
        const uint64_t outerFat = testing_support::FirstFatOf(disk.Read(0).data(), 0).start;
        const uint64_t innerFat = innerStart + 1;

        const Ended run = Quorvan({"--disk", disk.Path(), "--deep", "--recover", work / "out", "--json",
                                   work / "r.json", "1"});
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string outerName = (c.outerOptions == "-F 16" ? "FAT16" : "FAT32") + std::string(" at sector ") +
                                      host::Grouped(outerFat);
        const std::string words = asAFile                              ? "inside FLOPPY.IMG of the "
                                  : c.placing == Placing::InFreedSpace ? "in free space of the "
                                                                       : "in reused space of the ";
        EXPECT_NE(run.err.find("FAT12 at sector " + host::Grouped(innerFat)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(words + outerName + ", no file system of the disk"), std::string::npos) << run.err;

        const json report = ReadJson(work / "r.json");
        int inside = 0;
        for (const json& fat : report["fats"]) {
            if (!fat.contains("filesystem")) continue;
            const json& fs = fat["filesystem"];
            const uint64_t lba = fat["copy1"]["lba"];
            const std::string folder = work / ("out/" + std::to_string(lba));
            if (lba != innerFat) {
                EXPECT_TRUE(fs["inside"].is_null()) << lba;
                EXPECT_TRUE(Exists(folder)) << folder;
                continue;
            }
            ++inside;
            EXPECT_EQ(fs["inside"]["kind"], c.kind);
            EXPECT_EQ(fs["inside"]["outer_fat1"], outerFat);
            EXPECT_FALSE(Exists(folder)) << "only into " << folder << ".inside";
            EXPECT_TRUE(Exists(folder + ".inside/OLD1.BIN"));
            const json& files = fs["recovery"]["files"];
            ASSERT_EQ(files.size(), 3u) << fs.dump();
            for (const json& file : files) EXPECT_EQ(file["marked"], true) << file.dump();
            EXPECT_EQ(fs["recovery"]["files_marked"], 3);
            if (!asAFile) continue;
            // The oracle: mtools over the image file as the outer file system holds it.
            const std::string image = work / "stored.img", stored = work / "stored";
            ASSERT_TRUE(Shell(Mtools("mcopy", disk.Path(), "::/FLOPPY.IMG '" + image + "'") + " && mkdir -p '" + stored +
                              "' && " + Mtools("mcopy", image, "'::/*' '" + stored + "/'")));
            for (const char* name : {"OLD1.BIN", "OLD2.BIN", "OLD3.BIN"})
                EXPECT_TRUE(Shell("cmp '" + stored + "/" + name + "' '" + folder + ".inside/" + name + "'")) << name;
            EXPECT_NE(run.err.find("; its files read through that file's clusters"), std::string::npos) << run.err;
            EXPECT_TRUE(fs["inside"].contains("in_file")) << fs["inside"].dump();
            EXPECT_EQ(fs["inside"].value("in_file", json::object()).value("start", -1), 0) << "in the file's sectors";
        }
        EXPECT_EQ(inside, 1) << report["fats"].dump();

        const Ended rebuild = Quorvan({"--disk", disk.Path(), "--deep", "--rebuild", "--dry-run", "1"});
        EXPECT_NE(rebuild.err.find("--rebuild writes nothing for the FAT at sector " + host::Grouped(innerFat) +
                                   ": it lies " + words + outerName),
                  std::string::npos)
            << rebuild.err;
    }
}

}  // namespace
