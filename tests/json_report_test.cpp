// The JSON report (--json FILE), read back with a JSON parser and held against the report
// of the same run: the table row by row, the header's geometry, the examination's lines,
// the sectors a repair changed on the disk, and the exit code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "disk_fixture.h"
#include "dos_disks.h"
#include "host/cli/reports/json_report.h"
#include "program_run.h"
#include "shell_run.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using testing_support::ProgramRun;
using testing_support::RunProgramBinary;

// A row of the printed table: the start's cylinder, head and sector, then the size and
// the three counts, or none of those when the second copy was not found.
struct TableRow {
    // Positions in printed order: 0 to 2 are the start, 3 the size, 4 good, 5 repairable, 6 bad.
    // Code that reads past position 2 must check `found` first, because a row without a second
    // copy holds three numbers.
    std::vector<int64_t> numbers;
    bool found = true;
};

// Reads the lines under the column heading up to the first blank one. A report without that
// heading gives an empty list and no failure, so callers that expect rows check the count
// themselves.
std::vector<TableRow> TableOf(const std::string& report) {
    const std::string heading = "---Start CHS   --Size   --Good   Repairable   ---Bad\r\n";
    std::vector<TableRow> rows;
    size_t at = report.find(heading);
    if (at == std::string::npos) return rows;
    std::istringstream lines(report.substr(at + heading.size()));
    std::string line;
    // The report ends its lines with CR LF and getline takes off only the LF, so a blank line
    // arrives here as a lone "\r".
    while (std::getline(lines, line) && !line.empty() && line != "\r") {
        std::istringstream words(line);
        TableRow row;
        // Extraction stops at the first word that is no number, so the text "Second FAT not
        // found." leaves just the three numbers of the start in the row.
        int64_t n;
        while (words >> n) row.numbers.push_back(n);
        row.found = line.find("Second FAT not found.") == std::string::npos;
        // A line with neither seven numbers nor three with the not-found text is no row of the
        // table, and it ends the reading without being stored.
        if (row.numbers.size() != (row.found ? 7u : 3u)) break;
        rows.push_back(row);
    }
    return rows;
}

// A missing, empty or malformed file makes the parser throw, which fails the calling test; no
// caller has to check that the file is there.
json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// The runs of a row's pair states follow each other from pair 0 to its size, and their
// counts are the row's (an unreadable pair counts as bad), each run a change of state.
void ExpectPairsAddUp(const json& pairs, const std::vector<int64_t>& n) {
    // A state that occurs in no run reads as 0 through operator[], so the comparisons at the end
    // need no special case for, say, a FAT without bad pairs.
    std::map<std::string, int64_t> counts;
    int64_t next = 0;
    std::string last;
    for (const json& run : pairs) {
        // `next` is where the run before ended, so a gap or an overlap fails here. Runs of 2, 1
        // and 1 pairs must start at 0, 2 and 3, and leave `next` at 4, the row's size.
        EXPECT_EQ(run["first"].get<int64_t>(), next);
        EXPECT_GT(run["count"].get<int64_t>(), 0);
        // Two neighbouring runs of one state should have been one run, so a repeat of the last
        // state is an error.
        EXPECT_NE(run["state"].get<std::string>(), last);
        last = run["state"].get<std::string>();
        counts[last] += run["count"].get<int64_t>();
        next += run["count"].get<int64_t>();
    }
    EXPECT_EQ(next, n[3]);
    EXPECT_EQ(counts["good"], n[4]);
    EXPECT_EQ(counts["repairable"], n[5]);
    EXPECT_EQ(counts["bad"] + counts["unreadable"], n[6]);
}

// Each JSON row against its printed row, and copy 2 where its size puts it.
void ExpectSameRows(const json& fats, const std::vector<TableRow>& table) {
    // The loop indexes `fats` by the table's length, so unequal lengths must stop here. The
    // assertion leaves only this helper; the calling test goes on with its own checks.
    ASSERT_EQ(fats.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const json& fat = fats[i];
        const std::vector<int64_t>& n = table[i].numbers;
        EXPECT_EQ(fat["copy1"]["cylinder"], n[0]);
        EXPECT_EQ(fat["copy1"]["head"], n[1]);
        EXPECT_EQ(fat["copy1"]["sector"], n[2]);
        EXPECT_EQ(fat["second_found"], table[i].found);
        // The table holds only printed rows. A caller whose report also has rows the table leaves
        // out must filter them first, as the deep scan test does.
        EXPECT_TRUE(fat["printed"].get<bool>());
        if (!table[i].found) {
            EXPECT_TRUE(fat["copy2"].is_null() && fat["size"].is_null() && fat["bad"].is_null());
            // The row has three numbers when the second copy was not found, so the checks below
            // would read past its end.
            continue;
        }
        EXPECT_EQ(fat["size"], n[3]);
        EXPECT_EQ(fat["good"], n[4]);
        EXPECT_EQ(fat["repairable"], n[5]);
        EXPECT_EQ(fat["bad"], n[6]);
        // The table prints no start for copy 2. The two copies lie back to back, so it must begin
        // exactly one FAT size after copy 1.
        EXPECT_EQ(fat["copy2"]["lba"].get<int64_t>(), fat["copy1"]["lba"].get<int64_t>() + n[3]);
        ExpectPairsAddUp(fat["pairs"], n);
    }
}

// The sample disk is made once and shared by the tests of this suite, so it must stay unchanged: a
// test that repairs or alters a disk works on a copy of it.
class JsonRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample = testdisk::TempPath("json-sample.img");
        dos_disks::MakeSampleDisk(sample);
    }
    std::string JsonPath(const std::string& name) const { return testdisk::TempPath(name + ".json"); }

    static std::string sample;
};
std::string JsonRun::sample;

TEST_F(JsonRun, ScanOfTheSampleDiskMatchesItsTableAndHeader) {
    const std::string path = JsonPath("scan");
    const ProgramRun run = RunProgramBinary("--disk " + sample + " --json " + path + " 1");
    ASSERT_EQ(run.code, 0) << run.err;
    // No geometry is given on the command line, so the program guesses one and says so. rfind with
    // position 0 tests that standard error begins with this text; what follows is left open.
    EXPECT_EQ(run.err.rfind("quorvan: the BIOS geometry of disk 1 (16 heads, 63 sectors a track) was guessed", 0), 0u);
    const json report = ReadJson(path).at("quorvan");
    EXPECT_EQ(report["format"], 2);
    EXPECT_EQ(report["version"], "1.22");
    EXPECT_EQ(report["mode"], "scan");
    EXPECT_TRUE(report["repair"].is_null());
    EXPECT_EQ(report["deep"], false);
    EXPECT_EQ(report["command_words"], json::array({"1"}));
    EXPECT_EQ(report["exit_code"], 0);
    EXPECT_EQ(report["interrupted"], false);
    // A scan that reached its end reports 0 here, not null. Null is kept for runs that have no
    // such count, as the repair and the interrupted scan below show.
    EXPECT_EQ(report["unreadable_candidates"], 0);
    EXPECT_TRUE(report["examination"].is_null() && report["repair_pass"].is_null());

    const json& disk = report["disk"];
    EXPECT_EQ(disk["path"], sample);
    EXPECT_EQ(disk["kind"], "bios");
    EXPECT_EQ(disk["sectors"], std::filesystem::file_size(sample) / 512);
    EXPECT_EQ(disk["geometry"]["source"], "bios+edd");
    EXPECT_EQ(disk["geometry"]["bios_geometry"], "size");
    // Ties the literal numbers below to the printed header: if the sample disk's geometry changes,
    // the test stops here and not at the JSON fields.
    ASSERT_NE(run.out.find("Disk number: 1   Cylinders: 406   Heads: 16   Sectors: 63 \r\n"), std::string::npos);
    EXPECT_EQ(disk["geometry"]["cylinders"], 406);
    EXPECT_EQ(disk["geometry"]["heads"], 16);
    EXPECT_EQ(disk["geometry"]["sectors_per_track"], 63);
    // The examined area is the geometry's whole cylinders, 406 * 16 * 63 = 409,248 sectors, while
    // "sectors" above is the length of the image file. The two are separate values.
    EXPECT_EQ(disk["examined_sectors"], 406 * 16 * 63);

    const std::vector<TableRow> table = TableOf(run.out);
    // Without this count, an empty table and an empty "fats" array would agree with each other and
    // pass.
    EXPECT_EQ(table.size(), 2u);
    ExpectSameRows(report["fats"], table);
}

TEST_F(JsonRun, RepairListsEverySectorItChangedOnTheDisk) {
    const std::string disk = testdisk::TempPath("json-repair.img");
    dos_disks::CopyDisk(sample, disk);
    // Must be read before the program runs: the comparison with the disk afterwards is the
    // independent evidence of which sectors were written.
    const testdisk::Image before = testdisk::ReadImage(disk);
    const std::string path = JsonPath("repair");
    const std::string journal = testdisk::TempPath("json-repair.qvu");
    // The words are disk, cylinder, head, sector, size and action. 1/0/2 is LBA 1 * 1008 + 0 * 63
    // + 2 - 1 = 1009, and with 99 sectors a copy the second copy starts at 1108.
    const ProgramRun run =
        RunProgramBinary("--json=" + path + " --undo=" + journal + " --disk " + disk + " 1 1 0 2 99 repair");
    ASSERT_EQ(run.code, 0) << run.err;
    const json report = ReadJson(path).at("quorvan");
    EXPECT_EQ(report["undo_journal"], journal);
    EXPECT_EQ(report["mode"], "examination");
    EXPECT_EQ(report["repair"], "REPAIR");
    EXPECT_TRUE(report["unreadable_candidates"].is_null());
    ExpectSameRows(report["fats"], TableOf(run.out));

    const json& examination = report["examination"];
    // Builds the printed lines from the JSON values and looks for them in the report as one block,
    // so a wrong value, a wrong order or a line in between fails.
    const std::string lines = "Signature FAT 1:    " + examination["signature_fat1"].get<std::string>() +
                              "\r\nSignature FAT 2:    " + examination["signature_fat2"].get<std::string>() +
                              "\r\nLooks like FAT 1: " + std::to_string(examination["looks_like_fat1"].get<int>()) +
                              " \r\nLooks like FAT 2: " + std::to_string(examination["looks_like_fat2"].get<int>()) +
                              " \r\n";
    EXPECT_NE(run.out.find(lines), std::string::npos) << lines;

    const std::set<uint64_t> changed = testdisk::ChangedSectors(before, testdisk::ReadImage(disk));
    const json& pass = report["repair_pass"];
    // A set compares by LBA whatever the order of the writes, but it hides a sector listed twice,
    // so the pass's own counts are checked separately below.
    std::set<uint64_t> written;
    for (const json& w : pass["writes"]) {
        EXPECT_TRUE(w["written"].get<bool>());
        EXPECT_EQ(w["copy"], 1);
        written.insert(w["lba"].get<uint64_t>());
    }
    EXPECT_EQ(written, changed);
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(pass["written"], 3);
    EXPECT_EQ(pass["failed"], 0);
    EXPECT_EQ(pass["repaired"], 3);
    EXPECT_NE(run.out.find("Sectors repaired:   3 \r\n"), std::string::npos);
}

TEST_F(JsonRun, ADeepScanKeepsTheCandidatesItsTableLeavesOut) {
    const std::string disk = testdisk::TempPath("json-deep.img");
    dos_disks::CopyDisk(sample, disk);
    testdisk::Sector lone = testdisk::Filled(0x33);
    // The sector only opens like a FAT; the filler after these three bytes is no chain data. That
    // is enough for the deep scan to note it as a candidate.
    lone[0] = 0xF8, lone[1] = 0xFF, lone[2] = 0xFF;
    testdisk::WriteSectorAt(disk, 50000, lone);  // no candidate of the default scan, no twin
    const std::string path = JsonPath("deep");
    // The geometry is given outright with the values the program guesses for the sample disk, so
    // LBA 50000 lies well inside the 409,248 examined sectors.
    const ProgramRun run = RunProgramBinary("--deep --disk " + disk + " --bios-chs=406/16/63 --json " + path + " 1");
    ASSERT_EQ(run.code, 0) << run.err;
    const json report = ReadJson(path).at("quorvan");
    EXPECT_EQ(report["deep"], true);
    const json& fats = report["fats"];
    // Keeps the printed rows in their order, since ExpectSameRows pairs rows with the table by
    // index.
    json shown = json::array();
    for (const json& fat : fats)
        if (fat["printed"].get<bool>()) shown.push_back(fat);
    ExpectSameRows(shown, TableOf(run.out));
    EXPECT_EQ(shown.size(), 2u);
    // Stays false when no row starts at LBA 50000, so a candidate dropped from the report fails
    // just like one described wrongly.
    bool loneNoted = false;
    for (const json& fat : fats)
        if (fat["copy1"]["lba"] == 50000)
            loneNoted = !fat["printed"].get<bool>() && !fat["second_found"].get<bool>() && fat["copy2"].is_null();
    EXPECT_TRUE(loneNoted) << fats.dump();

    // The same disk without --deep, written over the same path: the lone sector must now be
    // missing from "fats" and not merely be marked as unprinted.
    RunProgramBinary("--disk " + disk + " --bios-chs=406/16/63 --json " + path + " 1");
    EXPECT_EQ(ReadJson(path)["quorvan"]["deep"], false);
    EXPECT_EQ(ReadJson(path)["quorvan"]["fats"].size(), 2u);
}

TEST_F(JsonRun, RunsThatEndEarlyStillGetADocument) {
    struct Case {
        std::string words;
        int code;
        bool hasDisk;  // the run got as far as the geometry
    };
    const Case cases[] = {
        {"1 2", 0, false},             // the usage text
        {"2", 0, false},               // "Disk not found."
        {"1 500 0 1 9", 1, true},      // "Cylinder out of range."
        {"1 1 0 2 99 twinfix", 1, true},  // refused: no bad pair
    };
    for (const Case& c : cases) {
        const std::string path = JsonPath("early");
        const ProgramRun run = RunProgramBinary("--disk " + sample + " --json " + path + " " + c.words);
        EXPECT_EQ(run.code, c.code) << c.words;
        const json report = ReadJson(path).at("quorvan");
        EXPECT_EQ(report["exit_code"], c.code);
        // The disk and the mode appear together once the geometry is known. A cylinder out of
        // range is found after that point, so that case has both although it failed.
        EXPECT_EQ(report["disk"].is_null(), !c.hasDisk) << c.words;
        EXPECT_EQ(report["mode"].is_null(), !c.hasDisk) << c.words;
        EXPECT_TRUE(report["repair_pass"].is_null());
        // Only the refused twinfix got as far as examining a FAT, so its row is in the document.
        // The other cases stopped before there was one to list.
        EXPECT_EQ(report["fats"].size(), c.words == "1 1 0 2 99 twinfix" ? 1u : 0u) << c.words;
    }
}

TEST_F(JsonRun, AJsonPathThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    const std::string disk = testdisk::TempPath("json-guard.img");
    dos_disks::CopyDisk(sample, disk);
    const std::string image = testdisk::TempPath("json-guard-other.img");  // a file that is no report
    dos_disks::CopyDisk(sample, image);
    const std::string folder = testdisk::TempPath("json-guard-folder");
    std::filesystem::create_directory(folder);
    const std::string refusal = "; nothing was run (name a new file)\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {disk, "quorvan: the JSON report " + disk + " would overwrite the disk " + disk + "\n"},
        {"/nonexistent/dir/report.json",
         "quorvan: cannot write the JSON report /nonexistent/dir/report.json: No such file or directory\n"},
        {image, "quorvan: the JSON report " + image + " exists and is not a JSON report of quorvan" + refusal},
        {"/dev/null", "quorvan: the JSON report /dev/null exists and is not a regular file" + refusal},
        {folder, "quorvan: the JSON report " + folder + " exists and is not a regular file" + refusal},
    };
    for (const auto& [path, message] : cases) {
        // A repair is asked for because it would change this disk: had the run started despite the
        // refusal, the comparison with the sample would show it.
        const ProgramRun run = RunProgramBinary("--no-undo --disk " + disk + " --json " + path + " 1 1 0 2 99 repair");
        EXPECT_EQ(run.code, 1) << path;
        EXPECT_EQ(run.out, "") << path;
        // Standard error is compared whole. Even the notice of a guessed geometry must be absent,
        // which shows that the path is checked before that step.
        EXPECT_EQ(run.err, message);
        EXPECT_TRUE(dos_disks::SameDisks(disk, sample));
    }
    EXPECT_TRUE(dos_disks::SameDisks(image, sample));  // not truncated
    // A refused folder must not receive a temporary report either.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A FIFO is never waited on: one that no program reads is refused at once.
TEST_F(JsonRun, AJsonFifoIsRefusedAtOnce) {
    const std::string fifo = testdisk::TempPath("report.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing normally blocks until a reader opens it. A program that did so
    // would end by the alarm's signal, which the check of `signal` tells apart from an exit code
    // of 1.
    const program_run::Ended refused = program_run::Quorvan({"--disk", sample, "--json", fifo, "1"});
    EXPECT_EQ(refused.signal, 0) << "waited on the FIFO until the alarm";
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "quorvan: the JSON report " + fifo +
                               " exists and is not a regular file; nothing was run (name a new file)\n");
}

// The report goes to a file beside FILE first: one that cannot be written whole leaves
// FILE as it was, and no file behind.
TEST_F(JsonRun, AReportThatCouldNotBeWrittenIsNotASuccess) {
    // A folder of its own, so that counting its entries later shows any file left beside the
    // report.
    const testing_support::TempFolder folder;
    const std::string path = folder / "qv.json";
    ASSERT_EQ(RunProgramBinary("--disk " + sample + " --json " + path + " 2").code, 0);  // "Disk not found."
    const std::string earlier = program_run::ReadFile(path);
    // The earlier report must be shorter than the limit, so that a new one cut off at 512 bytes
    // could not be mistaken for it.
    ASSERT_LT(earlier.size(), 512u);
    // 512 bytes at most a file (standard output goes elsewhere); a longer write fails.
    const ProgramRun run = program_run::QuorvanThroughShell("--disk " + sample + " --json " + path + " 1 >/dev/null",
                                                            "trap '' XFSZ; ulimit -f 1;");
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // program, which therefore lives to report it and exit with 1.
    EXPECT_EQ(run.code, 1);
    // Other notices, such as the guessed geometry, may come first, so the comparison starts at the
    // message. If the message is missing, substr throws and the test fails.
    EXPECT_EQ(run.err.substr(run.err.find("quorvan: cannot write")),
              "quorvan: cannot write the JSON report " + path + ": File too large\n");
    EXPECT_EQ(program_run::ReadFile(path), earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    // A whole report replaces the earlier one, and nothing else is left beside it.
    ASSERT_EQ(RunProgramBinary("--disk " + sample + " --json " + path + " 1").code, 0);
    // The earlier report came from a run that found no disk and listed no FAT, so two rows prove
    // that this is the new document.
    EXPECT_EQ(ReadJson(path)["quorvan"]["fats"].size(), 2u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Where the disk lies in its file: its LBAs count from the offset, in the container's content.
TEST_F(JsonRun, TheOffsetAndTheContainerPlaceTheLbasInTheFile) {
    const testing_support::TempFolder folder;
    const std::string shifted = folder / "shifted.img";
    // Seeking one block of 1 MiB puts the disk's first sector at sector 2048 of the file.
    ASSERT_TRUE(program_run::Shell("dd if=" + sample + " of=" + shifted + " bs=1M seek=1 conv=sparse status=none"));
    const std::string qcow = folder / "sample.qcow2";
    ASSERT_TRUE(program_run::Shell("qemu-img convert -O qcow2 " + shifted + " " + qcow));
    struct Case {
        std::string disk;
        std::string offset;
        int64_t sectors;
        const char* container;
    };
    // An offset with a suffix counts bytes and a bare number counts sectors: 1M is 1,048,576 / 512
    // = 2048, the same place as "2048". The JSON gives both in sectors.
    const Case cases[] = {{sample, "", 0, "raw"}, {shifted, "1M", 2048, "raw"}, {qcow, "2048", 2048, "qcow"}};
    const std::string plain = RunProgramBinary("--disk " + sample + " 1").out;
    for (const Case& c : cases) {
        const std::string path = folder / "offset.json";
        const std::string offset = c.offset.empty() ? "" : " --offset " + c.offset;
        const ProgramRun run = RunProgramBinary("--disk " + c.disk + offset + " --json " + path + " 1");
        ASSERT_EQ(run.code, 0) << run.err;
        // The printed report counts from the start of the disk, so neither the offset nor the
        // container may change a byte of it.
        EXPECT_EQ(run.out, plain) << c.disk;
        const json disk = ReadJson(path)["quorvan"]["disk"];
        EXPECT_EQ(disk["offset"], c.sectors) << c.disk;
        EXPECT_EQ(disk["container"], c.container) << c.disk;
        // The first FAT's copy 1 lies at (offset + lba) sectors into the raw file.
        const int64_t lba = ReadJson(path)["quorvan"]["fats"][0]["copy1"]["lba"];
        const testdisk::Sector expected = testdisk::ReadSectorAt(sample, static_cast<uint64_t>(lba));
        // The qcow2 file does not hold the disk's sectors at their plain positions, so the raw
        // image it was converted from is read in its place.
        EXPECT_EQ(testdisk::ReadSectorAt(c.disk == qcow ? shifted : c.disk, static_cast<uint64_t>(c.sectors + lba)),
                  expected);
    }
}

// In process: what the program cannot bring about on a real disk.
TEST(JsonReport, NotFoundRowsUnreadableCandidatesAndFailedWrites) {
    host::RunRecord record;
    record.run = platform::RunNote{128, 20, 16, 63, false, false, platform::RunMode::Repair, 20 * 16 * 63, false};
    // The second row agrees with the pairs added below: size 4 with 1 good, 2 repairable and 1
    // bad, the bad one being the unreadable pair. Its copies cover LBAs 64 to 67 and 68 to 71.
    record.rows = {{5072, 0, 0, 0, 0, 0, false, true}, {64, 68, 4, 1, 2, 1, true, true}};
    // One entry for each row, by index. The first stays empty because that row has no second copy
    // to pair with, and its "pairs" must come out as null.
    record.rowPairs.resize(2);
    for (platform::PairClass c : {platform::PairClass::Repairable, platform::PairClass::Repairable,
                                  platform::PairClass::Good, platform::PairClass::Unreadable})
        record.rowPairs[1].Add(static_cast<int32_t>(record.rowPairs[1].End()), c);
    record.unreadableCount = 2;
    record.examination = platform::ExaminationNote{platform::SignatureCode::NotRead, platform::SignatureCode::NoSignature,
                                                   3, 4};
    // LBA 65 lies in copy 1 and was written; LBA 70 lies in copy 2 and failed. The report must
    // list both and count them apart.
    record.writes = {{65, 1, true}, {70, 2, false}};
    record.repairedCount = 1;
    host::RunFacts facts;
    facts.commandWords = {"1", "0", "1", "2", "4", "repair"};
    facts.biosDisks = {{"/dev/sdz", 20160, true}};
    facts.undoJournal = "/var/tmp/sdz.undo";
    // Goes through text and back, so the test also proves that what the report dumps is valid JSON
    // under its top-level key.
    const json report = json::parse(host::JsonReport(record, facts).dump()).at("quorvan");

    const json& lone = report["fats"][0];
    // With 16 heads of 63 sectors a cylinder has 1008: 5072 = 5 * 1008 + 32, which gives cylinder
    // 5, head 0 and, counting sectors from 1, sector 33.
    EXPECT_EQ(lone["copy1"], json({{"lba", 5072}, {"cylinder", 5}, {"head", 0}, {"sector", 33}}));
    EXPECT_FALSE(lone["second_found"].get<bool>());
    EXPECT_TRUE(lone["copy2"].is_null() && lone["good"].is_null() && lone["repairable"].is_null());
    // 68 = 1 * 63 + 5, which gives cylinder 0, head 1, sector 6.
    EXPECT_EQ(report["fats"][1]["copy2"], json({{"lba", 68}, {"cylinder", 0}, {"head", 1}, {"sector", 6}}));
    EXPECT_TRUE(lone["pairs"].is_null());
    // Four pairs were added one at a time; the two neighbouring repairable ones must come out as a
    // single run of 2.
    EXPECT_EQ(report["fats"][1]["pairs"], json::parse(R"([{"first": 0, "count": 2, "state": "repairable"},
                                                          {"first": 2, "count": 1, "state": "good"},
                                                          {"first": 3, "count": 1, "state": "unreadable"}])"));
    EXPECT_EQ(report["unreadable_candidates"], 2);
    EXPECT_EQ(report["examination"]["signature_fat1"], "NR");
    EXPECT_EQ(report["examination"]["signature_fat2"], "NB");
    EXPECT_EQ(report["disk"]["geometry"]["source"], "bios");
    EXPECT_EQ(report["disk"]["geometry"]["bios_geometry"], "option");
    EXPECT_EQ(report["repair_pass"]["writes"][1], json({{"lba", 70}, {"copy", 2}, {"written", false}}));
    EXPECT_EQ(report["repair_pass"]["written"], 1);
    EXPECT_EQ(report["repair_pass"]["failed"], 1);
    EXPECT_EQ(report["repair_pass"]["repaired"], 1);
    EXPECT_EQ(report["undo_journal"], "/var/tmp/sdz.undo");
}

TEST(JsonReport, AnAtaPositionTellsHowItsGeometryWasFound) {
    host::RunRecord record;
    record.run = platform::RunNote{4, 1000, 16, 63, false, true, platform::RunMode::Scan, 1000 * 16 * 63, false};
    host::RunFacts facts;
    facts.commandWords = {"ss"};
    // The note's disk number 4 belongs to index 3 here: ATA positions are numbered from 1 and the
    // array from 0.
    facts.ataDrives[3] = host::AttachedDisk{"/tmp/ss.img", 1008000, false};
    facts.kdheads = "ORIGINAL";
    facts.interrupted = true;
    // 130 is the shell convention for a run ended by SIGINT: 128 plus signal number 2.
    facts.exitCode = 130;
    const json report = json::parse(host::JsonReport(record, facts).dump()).at("quorvan");
    EXPECT_EQ(report["disk"]["kind"], "ata");
    // The position is reported as it was typed, in lower case.
    EXPECT_EQ(report["disk"]["argument"], "ss");
    EXPECT_EQ(report["disk"]["path"], "/tmp/ss.img");
    EXPECT_EQ(report["disk"]["geometry"]["source"], "ata-identify");
    EXPECT_EQ(report["disk"]["geometry"]["ata_lba"], true);
    EXPECT_EQ(report["disk"]["geometry"]["kdheads"], "ORIGINAL");
    EXPECT_TRUE(report["unreadable_candidates"].is_null());  // the scan did not reach its end
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["exit_code"], 130);
}

}  // namespace
