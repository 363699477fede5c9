// --file-systems on a disk whose partition table and boot sectors are wiped: one line per
// file system on standard error saying how it was found, a `filesystem` object per FAT row
// in the JSON report; and without the option, neither.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "fat_disks.h"
#include "program_run.h"

namespace {

using fat_disks::Layout;

// Holds the disk both whole-disk tests share. Make() must come before Wipe(), and whatever a test
// wants from the boot sectors has to be read between the two calls. The image lives in `folder`,
// which is declared first because `image` is initialised from it.
struct TwoFileSystems {
    program_run::Folder folder;
    std::string image = folder / "disk.img";
    // sfdisk's 1 MiB-aligned layout: a FAT16 and a FAT32 partition.
    Layout fat16{16, 2048, 204800, 0, 4, 0};
    // 206,848 is 2,048 + 204,800, the first partition's end, and 202,752 is what remains of the
    // 409,600 sectors in 200 MiB. One sector a cluster keeps this a real FAT32: at 4 it would have
    // at most 50,688 clusters, which is in FAT16's range.
    Layout fat32{32, 206848, 202752, 0, 1, 0};

    // The sfdisk script and the two layouts state the same partitions twice, so a change to the
    // size or the script needs the matching change in `fat16` and `fat32`. The && chain stops at
    // the first step that fails.
    bool Make() {
        return program_run::Shell("truncate -s 200M '" + image + "' && printf 'label: dos\\n,100M,6\\n,,c\\n' | sfdisk -q '" +
                                  image + "'") &&
               fat_disks::MakeFileSystem(image, fat16) && fat_disks::MakeFileSystem(image, fat32);
    }
    // Zeroes sector 0, where the partition table is, then the boot sectors of both file systems.
    // With either source left standing, the program could read the starts and would have nothing
    // to infer.
    bool Wipe() {
        return fat_disks::FillSectors(image, 0, 1, 0) && fat_disks::WipeBootSectors(image, fat16.start, 16) &&
               fat_disks::WipeBootSectors(image, fat32.start, 32);
    }
};

// Groups digits as the program's messages do. Working from the right leaves the positions still to
// come unmoved: 1234567 gets a comma at 4, then at 1, giving 1,234,567. Three digits or fewer stay
// as they are.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// Keeps the lines of standard error that begin with "quorvan: FAT" and name a sector, in the order
// printed. The prefix has no width after FAT, so a line beginning "quorvan: FAT at sector" would
// count too.
std::vector<std::string> FileSystemLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Takes text up to a newline, so a last line without one is not looked at.
    for (size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = err.substr(at, end - at);
        // rfind with position 0 can match at the very beginning and nowhere else, which makes it a
        // prefix test.
        if (line.find(" at sector ") != std::string::npos && line.rfind("quorvan: FAT", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(FileSystemsRun, OneLineAndOneJsonObjectPerFileSystemSayingHowItWasFound) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    TwoFileSystems disk;
    ASSERT_TRUE(disk.Make());
    // The boot sectors mkfs.fat wrote are the expected values, so they are read before Wipe()
    // destroys them.
    const fat_disks::StatedFat f16 = fat_disks::ReadStatedFat(disk.image, disk.fat16.start);
    const fat_disks::StatedFat f32 = fat_disks::ReadStatedFat(disk.image, disk.fat32.start);
    ASSERT_TRUE(disk.Wipe());
    const std::string json = disk.folder / "run.json";
    const program_run::Ended run = program_run::Quorvan({"--deep", "--file-systems", "--json", json, "--disk", disk.image, "1"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = FileSystemLines(run.err);
    // Fatal on a wrong count, since the checks below index lines[0] and lines[1].
    ASSERT_EQ(lines.size(), 2u) << run.err;
    // The table and the boot sectors are gone: the files do not need the start, which only
    // the partitioning tool's habit gives here, so the line says it is not pinned down.
    EXPECT_EQ(lines[0], "quorvan: FAT16 at sector " + Grouped(f16.fat1) +
                            ": 4 sectors a cluster, 512 root entries, 204,800 sectors from sector 2,048; "
                            "inferred from the folders; its start is not pinned down (sector 2,048, 2,016 or 2,051), "
                            "which its files do not need and --rebuild does; settle it with --geometry " +
                            std::to_string(f16.fat1) + ":start=S");
    // The likeliest start is offered first. 206,848 is 101 whole MiB, while 206,829 is 3,283
    // tracks of 63 sectors; in the FAT16 line above, 2,048 is one MiB and 2,016 is 32 such tracks.
    EXPECT_EQ(lines[1], "quorvan: FAT32 at sector " + Grouped(f32.fat1) +
                            ": 1 sector a cluster, root folder at cluster 2, 202,752 sectors from sector 206,848; "
                            "inferred from the folders; its start is not pinned down (sector 206,848 or 206,829), "
                            "which its files do not need and --rebuild does; settle it with --geometry " +
                            std::to_string(f32.fat1) + ":start=S");
    const auto report = nlohmann::json::parse(program_run::ReadFile(json));
    const auto& fats = report["quorvan"]["fats"];
    ASSERT_EQ(fats.size(), 2u);
    // In disk order, FAT16 first, to match the rows of `fats` by index.
    const fat_disks::StatedFat stated[] = {f16, f32};
    for (size_t i = 0; i < 2; ++i) {
        const auto& fs = fats[i]["filesystem"];
        EXPECT_EQ(fs["source"], "inferred");
        EXPECT_EQ(fs["reserved"], stated[i].reserved);
        EXPECT_EQ(fs["cluster_sectors"], stated[i].clusterSectors);
        EXPECT_EQ(fs["fat_sectors"], stated[i].fatSectors);
        EXPECT_FALSE(fs["evidence"].empty());
        EXPECT_EQ(fs["start_pinned_down"], false);
        // The chosen start has to head the list of candidates, as it does in the printed line.
        EXPECT_EQ(fs["start_candidates"][0], fs["start"]);
    }
    EXPECT_EQ(fats[0]["filesystem"]["type"], "FAT16");
    EXPECT_EQ(fats[1]["filesystem"]["root_cluster"], 2);
}

// Where a file system starts when its boot sector is gone, on disks mkfs.fat made (the
// oracle: the boot sector it wrote, read before the wipe). Pinned down only by what the
// disk holds; else the likeliest start, said not to be pinned down, the true one offered.
TEST(FileSystemsRun, TheStartIsPinnedDownByEvidenceAndOtherwiseSaidNotToBe) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    // Three kinds of damage that leave different traces: the whole boot sector gone, its fields
    // gone but its jump, name and signature kept, or the head overwritten with F6h bytes.
    enum class Wipe { BootSector, FieldsOnly, FdiskFiller };
    struct Case {
        const char* what;
        fat_disks::Layout layout;
        Wipe wipe;
        // Whether the start should come out as settled; it selects which of the two sets of checks
        // at the end of the loop applies.
        bool pinned;
    };
    const Case cases[] = {
        {"a FAT16 stick", {16, 0, 131072, 0, 4, 512}, Wipe::BootSector, false},
        {"a FAT16 at sector 63, its MBR gone", {16, 63, 131072, 1, 4, 512}, Wipe::BootSector, false},
        {"a FAT12 stick whose boot sector lost its fields only", {12, 0, 16384, 0, 4, 512}, Wipe::FieldsOnly, true},
        {"a FAT16 at sector 63 whose head fdisk filled", {16, 63, 131072, 4, 4, 512}, Wipe::FdiskFiller, true},
        {"a FAT32 at 1 MiB whose boot sector lost its fields only", {32, 2048, 139264, 0, 1, 0}, Wipe::FieldsOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_run::Folder folder;
        const std::string image = folder / "disk.img";
        // The image ends exactly where the file system does: for start 63 and 131,072 sectors that
        // is 131,135 × 512 = 67,141,120 bytes. truncate leaves zeros and no partition table is
        // written, so nothing before the file system states its start.
        ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string((c.layout.start + c.layout.sectors) * 512) + " '" +
                                       image + "'"));
        ASSERT_TRUE(fat_disks::MakeFileSystem(image, c.layout));
        const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(image, c.layout.start);
        bool wiped = true;
        const uint64_t at = c.layout.start;
        switch (c.wipe) {
            case Wipe::BootSector: wiped = fat_disks::WipeBootSectors(image, at, c.layout.fatBits); break;
            case Wipe::FieldsOnly:  // from the name to the boot code; FAT32's backup the same, its FSInfo sectors gone
                // The fields begin at byte 11, after the 3-byte jump and 8-byte name. Boot code
                // begins at byte 90 on FAT32 and 62 on FAT12 and FAT16, hence 79 and 51 bytes. The
                // signature at the sector's end survives as well.
                wiped = fat_disks::WriteBytes(image, at * 512 + 11, std::string(c.layout.fatBits == 32 ? 79 : 51, '\0'));
                // FAT32 keeps a backup boot sector 6 sectors on and an FSInfo sector after each
                // copy, at 1 and 7. The backup would still state the geometry and the FSInfo
                // sectors would point to the start, so they go too.
                if (c.layout.fatBits == 32)
                    wiped = wiped && fat_disks::WriteBytes(image, (at + 6) * 512 + 11, std::string(79, '\0')) &&
                            fat_disks::FillSectors(image, at + 1, 1, 0) && fat_disks::FillSectors(image, at + 7, 1, 0);
                break;
            case Wipe::FdiskFiller: wiped = fat_disks::FillSectors(image, at, 2, 0xF6); break;
        }
        ASSERT_TRUE(wiped);
        const std::string json = folder / "run.json";
        const program_run::Ended run = program_run::Quorvan({"--deep", "--file-systems", "--json", json, "--disk", image, "1"});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto report = nlohmann::json::parse(program_run::ReadFile(json));
        const auto& fats = report["quorvan"]["fats"];
        ASSERT_EQ(fats.size(), 1u) << run.err;
        const auto& fs = fats[0]["filesystem"];
        // `pinned_down` is about the geometry and `start_pinned_down` about the start alone; the
        // first must hold in every case here, even where the second is false.
        ASSERT_EQ(fs["pinned_down"], true) << fs.dump();
        EXPECT_EQ(fs["source"], "inferred");
        EXPECT_EQ(fs["start_pinned_down"], c.pinned) << fs.dump();
        EXPECT_EQ(fs["reserved"], stated.reserved) << fs.dump();  // its start the likeliest, and here the true one
        // The conversion throws unless the value is an array, so a settled start still has to
        // report an empty list.
        const std::vector<uint64_t> offered = fs["start_candidates"];
        if (c.pinned) {
            EXPECT_TRUE(offered.empty()) << fs.dump();
            EXPECT_EQ(run.err.find("not pinned down"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(std::find(offered.begin(), offered.end(), c.layout.start), offered.end()) << fs.dump();
            EXPECT_NE(run.err.find("its start is not pinned down (sector "), std::string::npos) << run.err;
            // The hint names the FAT's sector without commas, in the form the option takes.
            EXPECT_NE(run.err.find("settle it with --geometry " + std::to_string(stated.fat1) + ":start=S"), std::string::npos)
                << run.err;
        }
    }
}

// The control for the tests above: same disk and damage, with --file-systems left out.
TEST(FileSystemsRun, WithoutTheOptionNoLineAndNoObject) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    TwoFileSystems disk;
    ASSERT_TRUE(disk.Make() && disk.Wipe());
    const std::string json = disk.folder / "run.json";
    const program_run::Ended run = program_run::Quorvan({"--deep", "--json", json, "--disk", disk.image, "1"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(FileSystemLines(run.err).empty()) << run.err;
    const auto report = nlohmann::json::parse(program_run::ReadFile(json));
    // Both FATs must still be found; otherwise the loop below would pass over an empty list and
    // prove nothing.
    ASSERT_EQ(report["quorvan"]["fats"].size(), 2u);
    // Tests for the key itself, so a `filesystem` that is present but null fails too.
    for (const auto& row : report["quorvan"]["fats"]) EXPECT_FALSE(row.contains("filesystem"));
}

}  // namespace
