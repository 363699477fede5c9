// --recover on FAT16 file systems given one exact fault or hostile layout sector by sector:
// each file's state says what it got, the counts on standard error are the JSON report's,
// and no cluster is written twice, whatever the entries name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hostile_fat.h"
#include "program_run.h"

namespace {

using hostile_fat::ATTR_FILE;
using hostile_fat::ATTR_FOLDER;
using hostile_fat::ShortEntry;
using program_run::Shell;

struct Recovered {
    program_run::Ended ended;
    nlohmann::json recovery;  // the file system's `recovery` object
    std::string top;          // OUT/<fat1Lba>
};

class RecoverStates : public testing::Test {
protected:
    void SetUp() override {
        if (!fs.Make(folder / "disk.img")) GTEST_SKIP() << "mkfs.fat missing: run tools/setup.sh";
    }

    Recovered Recover(const std::vector<std::string>& more = {}, const std::string& out = "") {
        const std::string to = out.empty() ? folder / "out" : out;
        std::vector<std::string> args = {"--deep", "--recover", to, "--json", folder / "run.json"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--disk", fs.Image(), "1"});
        Recovered run{program_run::Quorvan(args, {{"TZ", "UTC"}}), {}, to + "/" + std::to_string(fs.Fat1())};
        const auto report = nlohmann::json::parse(program_run::ReadFile(folder / "run.json"), nullptr, false);
        if (!report.is_discarded()) run.recovery = report["quorvan"]["fats"].at(0)["filesystem"]["recovery"];
        return run;
    }

    // The bytes of every file under `top`, as the output file system holds them.
    uint64_t BytesUnder(const std::string& top) {
        const std::string list = folder / "sizes";
        if (!Shell("find '" + top + "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}' > '" + list + "'")) return 0;
        return std::stoull(program_run::ReadFile(list));
    }

    program_run::Folder folder;
    hostile_fat::Fat16 fs;
};

std::string Name(const char* stem, int n) {
    char text[12];
    std::snprintf(text, sizeof text, "%s%03d", stem, n);
    std::string name = text;
    name.resize(8, ' ');
    return name + "TXT";
}

const nlohmann::json* FileAt(const nlohmann::json& recovery, const std::string& path) {
    for (const auto& f : recovery["files"])
        if (f["path"] == path) return &f;
    return nullptr;
}

// 300 root entries naming one chain of 32 clusters: its 64 KiB are written once, each
// entry is cross-linked and names the file it shares with, and the counts agree.
TEST_F(RecoverStates, EntriesSharingOneChainAreCrossLinkedAndCopiedOnce) {
    ASSERT_TRUE(fs.Chain(10, 32));
    const std::string content(32 * 2048, 'x');
    ASSERT_TRUE(fs.Data(10, content));
    std::string entries;
    for (int i = 1; i <= 300; ++i) entries += ShortEntry(Name("F", i), ATTR_FILE, 10, 32 * 2048);
    ASSERT_TRUE(fs.Root(0, entries));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    const std::string lba = std::to_string(fs.Fat1());
    EXPECT_EQ(run.recovery["bytes"], 65536);
    EXPECT_EQ(run.recovery["bytes_planned"], 65536);
    EXPECT_EQ(run.recovery["bytes_left_out"], 299 * 65536);
    EXPECT_EQ(BytesUnder(run.top), 65536u);
    EXPECT_EQ(program_run::ReadFile(run.top + "/F001.TXT"), content);
    EXPECT_EQ(run.recovery["files_marked"], 300);
    EXPECT_EQ(run.recovery["marked"].size(), 300u);
    const auto& files = run.recovery["files"];
    ASSERT_EQ(files.size(), 300u);
    EXPECT_EQ(files[0]["cross_linked_with"], lba + "/F002.TXT");
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_EQ(files[i]["state"], "cross-linked") << i;
        EXPECT_EQ(files[i]["cross_linked_with"], lba + "/F001.TXT") << i;
        EXPECT_EQ(files[i]["written"], 0) << i;
        EXPECT_EQ(files[i]["left_out"], 65536) << i;
    }
    const std::string& err = run.ended.err;
    EXPECT_NE(err.find(": 300 files and 0 folders recovered into " + run.top + ", 65,536 bytes, 300 files marked\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find("quorvan: FAT16 at sector " + lba + ": 19,595,264 bytes of cross-linked files not written a second time"),
              std::string::npos) << err;
    EXPECT_NE(err.find("quorvan: marked: " + lba + "/F002.TXT: cross-linked with " + lba + "/F001.TXT\n"), std::string::npos);
    EXPECT_NE(err.find("quorvan: marked: 290 more, each in the JSON report (--json)\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(lba + "/F011.TXT"), std::string::npos);  // the first ten only
}

// A chain that comes back to its own second cluster, and one whose link leads into free
// space: both `chain broken`, with the clusters before the fault written; one that ends
// early `truncated`.
TEST_F(RecoverStates, AChainThatLoopsIsBroken) {
    ASSERT_TRUE(fs.Link(10, 11) && fs.Link(11, 12) && fs.Link(12, 11));
    ASSERT_TRUE(fs.Link(20, 21) && fs.Link(21, 0));
    ASSERT_TRUE(fs.Data(10, std::string(3 * 2048, 'l')) && fs.Data(20, std::string(2 * 2048, 'f')));
    ASSERT_TRUE(fs.Root(0, ShortEntry("LOOP    BIN", ATTR_FILE, 10, 20 * 2048) + ShortEntry("FREE    BIN", ATTR_FILE, 20, 5 * 2048)));
    ASSERT_TRUE(fs.Chain(30, 2) && fs.Root(2, ShortEntry("ENDS    BIN", ATTR_FILE, 30, 5 * 2048)));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    const std::string lba = std::to_string(fs.Fat1());
    const auto* loop = FileAt(run.recovery, lba + "/LOOP.BIN");
    ASSERT_NE(loop, nullptr) << run.recovery.dump(1);
    EXPECT_EQ((*loop)["state"], "chain broken");
    EXPECT_EQ((*loop)["written"], 3 * 2048);
    const auto* free = FileAt(run.recovery, lba + "/FREE.BIN");
    ASSERT_NE(free, nullptr);
    EXPECT_EQ((*free)["state"], "chain broken");
    EXPECT_EQ((*free)["written"], 2 * 2048);
    EXPECT_EQ((*FileAt(run.recovery, lba + "/ENDS.BIN"))["state"], "truncated");
    EXPECT_EQ(run.recovery["files_marked"], 3);
}

// Chains that run into a folder's clusters: a root file into SUB's second cluster (planned
// before SUB is walked) and a file of SUB into SUB's first (after): both are cross-linked,
// naming the folder, and SUB's entries still come out.
TEST_F(RecoverStates, AFileRunningIntoAFolderIsCrossLinkedWithIt) {
    ASSERT_TRUE(fs.Chain(20, 2) && fs.Dots(20, 0));
    ASSERT_TRUE(fs.InCluster(20, 2, ShortEntry("INNER   TXT", ATTR_FILE, 40, 2 * 2048) + ShortEntry("OK      TXT", ATTR_FILE, 50, 5)));
    ASSERT_TRUE(fs.Link(40, 20) && fs.Chain(50, 1) && fs.Data(50, "fine!"));
    ASSERT_TRUE(fs.Link(30, 21) && fs.Data(30, std::string(2048, 'o')));
    ASSERT_TRUE(fs.Root(0, ShortEntry("SUB        ", ATTR_FOLDER, 20, 0) + ShortEntry("OUTER   BIN", ATTR_FILE, 30, 2 * 2048)));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    const std::string lba = std::to_string(fs.Fat1());
    for (const char* path : {"/OUTER.BIN", "/SUB/INNER.TXT"}) {
        const auto* file = FileAt(run.recovery, lba + path);
        ASSERT_NE(file, nullptr) << path << "\n" << run.recovery.dump(1);
        EXPECT_EQ((*file)["state"], "cross-linked") << path;
        EXPECT_EQ((*file)["cross_linked_with"], lba + "/SUB") << path;
        EXPECT_EQ((*file)["cross_linked_with_folder"], true) << path;
    }
    const auto& inner = *FileAt(run.recovery, lba + "/SUB/INNER.TXT");  // SUB's clusters were SUB's first
    EXPECT_EQ(inner["written"], 2048);
    EXPECT_EQ(inner["left_out"], 2048);
    EXPECT_EQ(program_run::ReadFile(run.top + "/SUB/OK.TXT"), "fine!");
    EXPECT_EQ(run.recovery["files_marked"], 2);
    EXPECT_NE(run.ended.err.find("quorvan: marked: " + lba + "/OUTER.BIN: cross-linked with the folder " + lba + "/SUB\n"),
              std::string::npos) << run.ended.err;
}

// A folder whose chain leads into a free cluster after its first: the entries of its first
// cluster come out, and the folder is named as one whose entries past the break are lost.
// One whose chain runs into a file's looping chain ends too, named the same way.
TEST_F(RecoverStates, AFolderWhoseChainBreaksIsNamed) {
    ASSERT_TRUE(fs.Link(20, 21) && fs.Link(21, 0) && fs.Dots(20, 0));
    ASSERT_TRUE(fs.InCluster(20, 2, ShortEntry("KEPT    TXT", ATTR_FILE, 50, 4)) && fs.Chain(50, 1) && fs.Data(50, "kept"));
    ASSERT_TRUE(fs.Link(30, 31) && fs.Link(31, 30) && fs.Link(40, 30) && fs.Dots(40, 0));
    ASSERT_TRUE(fs.Root(0, ShortEntry("BROKEN     ", ATTR_FOLDER, 20, 0) + ShortEntry("LOOP    BIN", ATTR_FILE, 30, 4 * 2048) +
                               ShortEntry("INTOLOOP   ", ATTR_FOLDER, 40, 0)));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(program_run::ReadFile(run.top + "/BROKEN/KEPT.TXT"), "kept");
    const auto& leftOut = run.recovery["left_out"];
    ASSERT_EQ(leftOut.size(), 2u) << run.recovery.dump(1);
    EXPECT_EQ(leftOut[0]["path"], "BROKEN");
    EXPECT_EQ(leftOut[0]["reason"], "a folder whose chain breaks");
    EXPECT_EQ(leftOut[1]["path"], "INTOLOOP");
    EXPECT_EQ(leftOut[1]["reason"], "a folder whose chain breaks");
    EXPECT_NE(run.ended.err.find("quorvan: left out: BROKEN: its chain breaks after 2 clusters: the entries past them are lost\n"),
              std::string::npos) << run.ended.err;
}

// A folder whose second cluster lies in a sector ddrescue could not read: the entries of
// its first cluster come out, and the folder is named as one whose entries there are lost.
TEST_F(RecoverStates, AFolderWithAnUnreadableSectorIsNamed) {
    if (!Shell("command -v ddrescuelog >/dev/null")) GTEST_SKIP() << "ddrescuelog missing: run tools/setup.sh";
    ASSERT_TRUE(fs.Chain(20, 2) && fs.Dots(20, 0));
    ASSERT_TRUE(fs.InCluster(20, 2, ShortEntry("KEPT    TXT", ATTR_FILE, 50, 4)) && fs.Chain(50, 1) && fs.Data(50, "kept"));
    ASSERT_TRUE(fs.InCluster(21, 0, ShortEntry("LOST    TXT", ATTR_FILE, 51, 4)) && fs.Chain(51, 1) && fs.Data(51, "lost"));
    ASSERT_TRUE(fs.Root(0, ShortEntry("SUB        ", ATTR_FOLDER, 20, 0)));
    const std::string map = folder / "disk.map", list = folder / "bad.list";
    ASSERT_TRUE(Shell("echo " + std::to_string(fs.ClusterLba(21)) + " > '" + list + "' && ddrescuelog -q -b512 -s $(stat -c %s '" +
                      fs.Image() + "') --create-mapfile=-+ '" + map + "' < '" + list + "'"));

    const std::string to = folder / "out";
    const program_run::Ended ended = program_run::Quorvan(
        {"--deep", "--recover", to, "--json", folder / "run.json", "--disk", fs.Image(), "--mapfile", map, "1"}, {{"TZ", "UTC"}});
    EXPECT_EQ(ended.code, 0) << ended.err;
    const auto report = nlohmann::json::parse(program_run::ReadFile(folder / "run.json"), nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    const auto& recovery = report["quorvan"]["fats"].at(0)["filesystem"]["recovery"];
    EXPECT_EQ(program_run::ReadFile(to + "/" + std::to_string(fs.Fat1()) + "/SUB/KEPT.TXT"), "kept");
    const auto& leftOut = recovery["left_out"];
    ASSERT_EQ(leftOut.size(), 1u) << recovery.dump(1);
    EXPECT_EQ(leftOut[0]["path"], "SUB");
    EXPECT_EQ(leftOut[0]["reason"], "a folder with unreadable sectors");
    EXPECT_NE(ended.err.find("quorvan: left out: SUB: 1 sector of it could not be read: the entries there are lost\n"),
              std::string::npos) << ended.err;
}

// A long name whose short entry was lost (zeroed, as an unreadable sector reads), then a
// stretch of zeros, then another file's short entry: The Sleuth Kit hands that file the
// stray long name, though its checksum is another's. And a long name whose first pieces
// were lost: The Sleuth Kit gives its last piece alone as the name. Each file comes out
// under its own short name, marked, never under the stray or partial name.
TEST_F(RecoverStates, AStrayOrPartLongNameNamesNoFile) {
    ASSERT_TRUE(fs.Chain(20, 2) && fs.Dots(20, 0));
    const std::string stray = hostile_fat::LongNameEntries("Stray long name.txt", "STRAYL~1TXT");
    ASSERT_TRUE(fs.InCluster(20, 64 - stray.size() / 32, stray));  // the last slots of the first cluster
    ASSERT_TRUE(fs.InCluster(21, 16, ShortEntry("OTHER   TXT", ATTR_FILE, 50, 5)) && fs.Chain(50, 1) && fs.Data(50, "other"));
    const std::string part = hostile_fat::LongNameEntries("Partly lost long name.txt", "PARTLY~1TXT").substr(32);
    ASSERT_TRUE(fs.InCluster(21, 32, part + ShortEntry("PARTLY~1TXT", ATTR_FILE, 51, 4)) && fs.Chain(51, 1) && fs.Data(51, "part"));
    ASSERT_TRUE(fs.Root(0, ShortEntry("SUB        ", ATTR_FOLDER, 20, 0)));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    const std::string lba = std::to_string(fs.Fat1());
    EXPECT_EQ(FileAt(run.recovery, lba + "/SUB/Stray long name.txt"), nullptr) << run.recovery["files"].dump(1);
    const auto* other = FileAt(run.recovery, lba + "/SUB/OTHER.TXT");
    ASSERT_NE(other, nullptr) << run.recovery["files"].dump(1);
    EXPECT_EQ((*other)["from_short_entry"], true);
    EXPECT_EQ((*other)["marked"], true);
    EXPECT_EQ(program_run::ReadFile(run.top + "/SUB/OTHER.TXT"), "other");
    const auto* partly = FileAt(run.recovery, lba + "/SUB/PARTLY~1.TXT");
    ASSERT_NE(partly, nullptr) << run.recovery["files"].dump(1);
    EXPECT_EQ((*partly)["from_short_entry"], true);
    EXPECT_EQ(run.recovery["files"].size(), 2u) << run.recovery["files"].dump(1);
}

// A folder named by 300 more entries of the root and by an entry of its own: walked once,
// each other entry left out and named, with the folder it is.
TEST_F(RecoverStates, AFolderReachedAgainIsNotWalkedAgain) {
    ASSERT_TRUE(fs.Chain(20, 1) && fs.Dots(20, 0));
    ASSERT_TRUE(fs.InCluster(20, 2, ShortEntry("INNER      ", ATTR_FOLDER, 20, 0) + ShortEntry("A       TXT", ATTR_FILE, 21, 5)));
    ASSERT_TRUE(fs.Chain(21, 1) && fs.Data(21, "hello"));
    std::string entries = ShortEntry("SUB        ", ATTR_FOLDER, 20, 0);
    for (int i = 1; i <= 300; ++i) {
        std::string name = Name("S", i);
        entries += ShortEntry(name.replace(8, 3, "   "), ATTR_FOLDER, 20, 0);
    }
    ASSERT_TRUE(fs.Root(0, entries));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(run.recovery["folders"], 1);
    EXPECT_EQ(run.recovery["files"].size(), 1u);
    EXPECT_EQ(BytesUnder(run.top), 5u);
    const auto& leftOut = run.recovery["left_out"];
    ASSERT_EQ(leftOut.size(), 301u) << run.recovery.dump(1);
    EXPECT_EQ(leftOut[0]["path"], "S001");
    EXPECT_EQ(leftOut[300]["path"], "SUB/INNER");  // met when SUB is walked, after the root
    for (const auto& l : leftOut) {
        EXPECT_EQ(l["reason"], "a folder reached again");
        EXPECT_EQ(l["detail"], "SUB");
    }
    EXPECT_NE(run.ended.err.find("quorvan: left out: S001: the folder SUB again, not walked a second time\n"), std::string::npos)
        << run.ended.err;
    EXPECT_NE(run.ended.err.find(": 301 entries left out\n"), std::string::npos) << run.ended.err;
}

// Folders nested 1,000 deep, a file at the bottom: it comes back at its depth, also where
// the soft limit of open files is lower than that.
TEST_F(RecoverStates, FoldersNestAsDeepAsTheFileSystemHolds) {
    constexpr uint32_t FIRST = 100, DEPTH = 1000;
    ASSERT_TRUE(fs.Root(0, ShortEntry("D          ", ATTR_FOLDER, FIRST, 0)));
    for (uint32_t c = FIRST; c < FIRST + DEPTH; ++c) {
        ASSERT_TRUE(fs.Chain(c, 1) && fs.Dots(c, c == FIRST ? 0 : c - 1));
        const bool last = c + 1 == FIRST + DEPTH;
        ASSERT_TRUE(fs.InCluster(c, 2, last ? ShortEntry("END     TXT", ATTR_FILE, FIRST + DEPTH, 3)
                                            : ShortEntry("D          ", ATTR_FOLDER, c + 1, 0)));
    }
    ASSERT_TRUE(fs.Chain(FIRST + DEPTH, 1) && fs.Data(FIRST + DEPTH, "end"));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(run.recovery["folders"], DEPTH);
    ASSERT_EQ(run.recovery["files"].size(), 1u);
    const std::string path = run.recovery["files"][0]["path"];
    EXPECT_EQ(std::count(path.begin(), path.end(), '/'), DEPTH + 1) << path.substr(0, 80);
    EXPECT_TRUE(Shell("[ \"$(find '" + run.top + "' -name END.TXT -exec cat {} +)\" = end ]"));
    // The same where the soft limit of open files is below the depth (the hard one is not).
    const std::string out = folder / "limited";
    const program_run::Ended limited =
        program_run::QuorvanThroughShell("--deep --recover '" + out + "' --disk '" + fs.Image() + "' 1", "ulimit -Sn 256 &&");
    EXPECT_EQ(limited.code, 0) << limited.err.substr(0, 2000);
    EXPECT_TRUE(Shell("[ \"$(find '" + out + "' -name END.TXT -exec cat {} +)\" = end ]"));
}

// 200 deleted entries over one free run of 32 clusters: with --deleted its 64 KiB come out
// once, the others cross-linked with the first.
TEST_F(RecoverStates, DeletedEntriesOverOneFreeRunAreCopiedOnce) {
    ASSERT_TRUE(fs.Data(50, std::string(32 * 2048, 'd')));
    std::string entries;
    for (int i = 1; i <= 200; ++i) {
        std::string e = ShortEntry(Name("G", i), ATTR_FILE, 50, 32 * 2048);
        e[0] = '\xE5';
        entries += e;
    }
    ASSERT_TRUE(fs.Root(0, entries));

    Recovered run = Recover({"--deleted"});
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(run.recovery["bytes"], 65536);
    EXPECT_EQ(BytesUnder(folder / "out"), 65536u);
    EXPECT_EQ(run.recovery["deleted_files_recovered"], 200);
    EXPECT_EQ(run.recovery["files_recovered"], 0);  // format 2: the files not deleted only
    EXPECT_EQ(run.recovery["files_marked"], 200);
    EXPECT_NE(run.ended.err.find(", 200 files marked, 200 deleted files\n"), std::string::npos) << run.ended.err;
}

// 4,000 files of one name in one folder: each comes out under a name of its own.
TEST_F(RecoverStates, ManyEntriesOfOneNameEachGetANameOfTheirOwn) {
    ASSERT_TRUE(fs.Root(0, ShortEntry("SUB        ", ATTR_FOLDER, 20, 0)));
    ASSERT_TRUE(fs.Chain(20, 63) && fs.Dots(20, 0));
    std::string entries;
    for (int i = 0; i < 4000; ++i) entries += ShortEntry("SAME    TXT", ATTR_FILE, 0, 0);
    ASSERT_TRUE(fs.InCluster(20, 2, entries));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(run.recovery["files"].size(), 4000u);
    EXPECT_TRUE(Shell("[ $(ls '" + run.top + "/SUB' | wc -l) -eq 4000 ]"));
    EXPECT_TRUE(program_run::Exists(run.top + "/SUB/SAME~4000.TXT"));
}

// The output a tmpfs of 512 KiB: the files that do not fit are `not written` with the
// system's words, the run ends with 1, and the line's count is the JSON report's.
TEST_F(RecoverStates, AFullOutputSaysWhichFilesAndWhy) {
    const std::string mount = folder / "small";
    ASSERT_TRUE(Shell("mkdir '" + mount + "'"));
    if (!Shell("mount -t tmpfs -o size=512k tmpfs '" + mount + "' 2>/dev/null")) GTEST_SKIP() << "no tmpfs mount here (root)";
    std::string entries;
    for (int i = 0; i < 4; ++i) {
        const uint32_t first = 100 + static_cast<uint32_t>(i) * 100;
        ASSERT_TRUE(fs.Chain(first, 100) && fs.Data(first, std::string(100 * 2048, static_cast<char>('a' + i))));
        entries += ShortEntry(Name("BIG", i), ATTR_FILE, first, 100 * 2048);
    }
    ASSERT_TRUE(fs.Root(0, entries));

    Recovered run = Recover({}, mount + "/out");
    Shell("umount '" + mount + "'");
    EXPECT_EQ(run.ended.code, 1) << run.ended.err;
    const uint64_t failed = run.recovery["failed"];
    EXPECT_GE(failed, 2u);
    size_t notWritten = 0;
    for (const auto& f : run.recovery["files"])
        if (f["state"] == "not written") {
            ++notWritten;
            EXPECT_EQ(f["error"], "No space left on device") << f.dump();
        }
    EXPECT_EQ(notWritten, failed);
    EXPECT_NE(run.ended.err.find("; " + std::to_string(failed) + " could not be written\n"), std::string::npos) << run.ended.err;
    EXPECT_NE(run.ended.err.find("BIG003.TXT: not written: No space left on device\n"), std::string::npos) << run.ended.err;
    EXPECT_NE(run.ended.err.find(" recovered into " + mount + "/out/" + std::to_string(fs.Fat1()) + ", ") , std::string::npos);
}

struct Odd {
    const char* what;
    std::string entries;  // in the root, each naming its own cluster
    std::string path;     // under OUT/<LBA>
    const char* state;
    uint64_t written;
    bool fromShortEntry;  // the reader did not list it
};

// Entries The Sleuth Kit leaves out of its list or names oddly, each with its own cluster of
// data: each comes out under a safe name, marked where it was read from its short entry
// (a name piece chain longer than the twenty pieces of 255 characters: its short name).
TEST_F(RecoverStates, EntriesTheReaderDropsComeOutMarked) {
    const std::string longName(63 * 13, 'n');
    const std::vector<Odd> odd = {
        {"a slash in the short name", ShortEntry("A/B     TXT", ATTR_FILE, 10, 5), "A%2FB.TXT", "intact", 5, true},
        {"a size past the chain", ShortEntry("BIG     BIN", ATTR_FILE, 11, 0xFFFFFFFF), "BIG.BIN", "truncated", 2048, true},
        {"the long name .", hostile_fat::LongNameEntries(".", "DOT~1   TXT") + ShortEntry("DOT~1   TXT", ATTR_FILE, 12, 5), "%2E",
         "intact", 5, false},
        {"the long name ..", hostile_fat::LongNameEntries("..", "DOTDOT~1TXT") + ShortEntry("DOTDOT~1TXT", ATTR_FILE, 13, 5),
         "%2E%2E", "intact", 5, false},
        {"a 63-piece long name", hostile_fat::LongNameEntries(longName, "LONG~1  TXT") + ShortEntry("LONG~1  TXT", ATTR_FILE, 14, 5),
         "LONG~1.TXT", "intact", 5, true},
        {"a short name in code page 850", ShortEntry("\xA5" "AND\xE9" "   BIN", ATTR_FILE, 15, 5), "\xC3\x91" "AND\xC3\x9A.BIN", "intact", 5, true},
    };
    std::string root;
    for (size_t i = 0; i < odd.size(); ++i) {
        const uint32_t cluster = 10 + static_cast<uint32_t>(i);
        ASSERT_TRUE(fs.Chain(cluster, 1) && fs.Data(cluster, std::string(2048, static_cast<char>('a' + i))));
        root += odd[i].entries;
    }
    ASSERT_TRUE(fs.Root(0, root));

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    const std::string lba = std::to_string(fs.Fat1());
    for (size_t i = 0; i < odd.size(); ++i) {
        const auto* file = FileAt(run.recovery, lba + "/" + odd[i].path);
        ASSERT_NE(file, nullptr) << odd[i].what << "\n" << run.recovery["files"].dump(1);
        EXPECT_EQ((*file)["state"], odd[i].state) << odd[i].what;
        EXPECT_EQ((*file)["written"], odd[i].written) << odd[i].what;
        EXPECT_EQ((*file)["from_short_entry"], odd[i].fromShortEntry) << odd[i].what;
        EXPECT_EQ(program_run::ReadFile(run.top + "/" + odd[i].path), std::string(odd[i].written, static_cast<char>('a' + i)))
            << odd[i].what;
    }
    EXPECT_EQ(run.recovery["files"].size(), odd.size()) << run.recovery["files"].dump(1);
    EXPECT_EQ(run.recovery["files_marked"], 4);  // those read from their short entries
    EXPECT_NE(run.ended.err.find("quorvan: marked: " + lba + "/A%2FB.TXT: read from its short entry, which the reader did not list\n"),
              std::string::npos) << run.ended.err;
    EXPECT_NE(run.ended.err.find("quorvan: marked: " + lba + "/BIG.BIN: truncated, read from its short entry"), std::string::npos);
}

// A name mtools stores only as a short name (no long names), in its default code page
// 850: it comes back under the name mtools itself reads back; --codepage 437 reads the
// same bytes in that page.
TEST_F(RecoverStates, ShortNamesAreReadInTheDosCodePage) {
    const std::string file = folder / "\xC3\xB1" "and\xC3\xBA.bin";  // ñandú.bin
    const std::string mtools = "LC_ALL=C.UTF-8 MTOOLS_NO_VFAT=1 mcopy -i '" + fs.Image() + "' ";
    ASSERT_TRUE(Shell("printf x > '" + file + "' && " + mtools + "'" + file + "' '::\xC3\xB1" "and\xC3\xBA.bin'"));
    ASSERT_TRUE(Shell("mkdir '" + folder / "ref" + "' && " + mtools + "'::*' '" + folder / "ref/" + "'"));
    const std::string listed = folder / "listed";
    ASSERT_TRUE(Shell("ls '" + folder / "ref" + "' > '" + listed + "'"));
    const std::string name = program_run::ReadFile(listed).substr(0, program_run::ReadFile(listed).size() - 1);
    ASSERT_EQ(name, "\xC3\x91" "and\xC3\x9A.bin");  // ÑandÚ.bin: the lower-case flags touch only ASCII

    Recovered run = Recover();
    EXPECT_EQ(run.ended.code, 0) << run.ended.err;
    EXPECT_EQ(program_run::ReadFile(run.top + "/" + name), "x");
    Recovered in437 = Recover({"--codepage", "437"}, folder / "out437");
    EXPECT_EQ(program_run::ReadFile(in437.top + "/\xC3\x91" "and\xCE\x98.bin"), "x") << in437.ended.err;  // ÑandΘ.bin

    const program_run::Ended unknown = program_run::Quorvan({"--recover", folder / "out2", "--codepage", "99999", "1"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "quorvan: --codepage 99999: iconv knows no such code page (try 437 or 850)\n");
}

}  // namespace
