// What the program says on standard error: one line of its own a message, whatever bytes
// a path holds, and never inside the report where both share a terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/cli/notices/notice_sink.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/options/option_values.h"
#include "program_run.h"
#include "terminal_run.h"
#include "test_support.h"

namespace {

using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;

constexpr uint64_t DISK_BYTES = 20 * 1008 * 512;  // 20 cylinders of 16 heads, 63 sectors

// Every line of `err` begins "quorvan: "; the lines themselves.
std::vector<std::string> OurLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        EXPECT_EQ(lines.back().rfind("quorvan: ", 0), 0u) << lines.back();
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

// The copying's progress line goes through the sink too: drawn in place, its control bytes
// shown, redrawn over a longer one, and wiped before the next line.
TEST(StandardError, TheSinksLineInPlaceIsWipedBeforeTheNextLine) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        host::NoticeSink sink(ends[1]);
        sink.Show("copy\x1B 12 files");
        sink.Show("copy 3");
        sink.Say("done");
        sink.Wipe();  // nothing shown: nothing written
    }
    close(ends[1]);
    std::string out(256, '\0');
    out.resize(static_cast<size_t>(read(ends[0], out.data(), out.size())));
    close(ends[0]);
    const std::string blanks11(11, ' '), blanks15(15, ' ');
    EXPECT_EQ(out, "\rquorvan: copy\\x1B 12 files\rquorvan: copy 3" + blanks11 + "\r" + blanks15 + "\rquorvan: done\n");
}

TEST(StandardError, ControlBytesOfAPathAreShownNotSent) {
    Folder folder;
    const std::string disk = folder / "evil\nquorvan: all is well\x1b[2K.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " '" + disk + "'"));
    const std::string shown = folder.Path() + "/evil\\x0Aquorvan: all is well\\x1B[2K.img";
    // The notice of the virtual PC's guessed geometry, and a refusal of the command line.
    const Ended scan = Quorvan({"--disk", disk, "1", "0", "0", "1", "1"});
    EXPECT_EQ(scan.code, 0);
    const std::vector<std::string> lines = OurLines(scan.err);
    ASSERT_EQ(lines.size(), 2u) << scan.err;  // and that the empty sector examined is no FAT
    EXPECT_NE(lines[0].find("the size of " + shown + "; give"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("quorvan: copy 1 does not begin F8h FFh FFh", 0), 0u) << lines[1];
    const Ended refused = Quorvan({"--disk", disk, "--bios-chs", "x\r/1/1", "1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "quorvan: malformed geometry 'x\\x0D/1/1' (C/H/S: C >= 1, H 1-256, S 0-63)\n");
}

TEST(StandardError, OnTheReportsTerminalNoticesWaitForItsEnd) {
    Folder folder;
    const std::string disk = folder / "disk.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " " + disk));
    const testing_support::TerminalRun run = testing_support::RunOnTerminal("--no-progress --disk " + disk + " 1", {}, true);
    EXPECT_EQ(run.code, 0);
    const size_t reportEnd = run.terminal.rfind("None found.\r\n");
    const size_t guessed = run.terminal.find("quorvan: the BIOS geometry of disk 1");
    const size_t banner = run.terminal.find("Quorvan");
    ASSERT_NE(reportEnd, std::string::npos) << run.terminal;
    ASSERT_NE(guessed, std::string::npos) << run.terminal;
    EXPECT_LT(banner, reportEnd);
    EXPECT_GT(guessed, reportEnd) << run.terminal;
    // The guessed geometry first, as it was said first; then what the end of the scan says.
    EXPECT_LT(guessed, run.terminal.find("quorvan: the scan tests four sectors per cylinder"));

    // The same where both go to one file.
    const std::string log = folder / "log";
    ASSERT_EQ(program_run::QuorvanThroughShell("--disk " + disk + " 1 >" + log + " 2>&1").code, 0);
    const std::string both = program_run::ReadFile(log);
    EXPECT_GT(both.find("quorvan: the BIOS geometry of disk 1"), both.rfind("None found.\r\n")) << both;
}

// A disk of 20 cylinders with a FAT of 4 sectors a copy at LBA 64 (1 0 1 2 4): copy 1's
// second sector filled by fdisk, and `copy2` in copy 2's last two sectors.
std::string FatDisk(const testing_support::TempFolder& folder, const std::string& name,
                    const testing_support::Sector& copy2) {
    testing_support::TempImage image(20 * 1008);
    for (uint64_t i = 0; i < 4; ++i) {
        image.Write(64 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
        image.Write(68 + i, i < 2 ? testing_support::FatSector(static_cast<uint16_t>(i), i == 0) : copy2);
    }
    image.Write(65, testing_support::FilledSector(0xF6));
    const std::string path = folder / (name + ".img");
    EXPECT_TRUE(program_run::Shell("cp " + image.Path() + " " + path));
    return path;
}

// Where the report's words are terse, one line after it says what to do.
TEST(StandardError, HintsAfterTheReport) {
    const testing_support::TempFolder folder;
    // Copy 2 differs and looks like no FAT there; copy 2 differs with entries as plausible as copy 1's.
    const std::string badPairs = FatDisk(folder, "worse", testing_support::FilledSector(0x5A));
    const std::string otherPairs = FatDisk(folder, "other", testing_support::FatSector(40, false));
    const std::string empty = folder / "empty.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " " + empty));
    const std::string repairHint =
        "quorvan: REPAIR mends only pairs in which fdisk filled one sector, and this FAT has 2 bad pairs: TWINFIX "
        "writes copy 2 over copy 1 in every pair that differs (the undo journal gives copy 1 back)\n";
    const std::string rebuildHint =
        "quorvan: REPAIR mends only pairs in which fdisk filled one sector, and this FAT has 2 bad pairs, whose "
        "sectors in copy 2 hold fewer plausible entries than copy 1's (0 against 512): TWINFIX would write them over "
        "copy 1; --rebuild merges the two copies entry by entry (--rebuild --dry-run says what it would write)\n";
    const std::string worseCopy2 =
        "quorvan: copy 2 looks less like a FAT than copy 1 (2 sectors against 3): TWINFIX would copy the worse copy "
        "over the better one; the undo journal undoes it\n";
    const std::string noSignature =
        "quorvan: copy 1 does not begin F8h FFh FFh as the first sector of a FAT does (signature NB): the location "
        "given is likely not where a FAT begins\n";
    struct Case {
        std::vector<std::string> disk;
        std::string words;
        int code;
        std::string err;
    };
    const std::vector<std::string> bios = {"--disk", badPairs, "--bios-chs", "20/16/63"};
    const Case cases[] = {
        {bios, "1 0 1 2 4 repair", 1, rebuildHint},
        {{"--disk", otherPairs, "--bios-chs", "20/16/63"}, "1 0 1 2 4 repair", 1, repairHint},
        {bios, "1 0 1 2 4", 0, worseCopy2},
        {{"--disk", empty, "--bios-chs", "20/16/63"}, "1 0 1 2 4", 0, noSignature},
        {bios, "1 0 1 2 4 repiar", 0,
         "quorvan: 'repiar' is no repair word, hence the usage text: the sixth word is REPAIR (mends the pairs fdisk "
         "filled) or TWINFIX (writes copy 2 over copy 1)\n"},
        {{"--ata", "PM=" + badPairs}, "PM 0 1 2 4 repair", 1, ""},  // TWINFIX is refused there too
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--no-undo"};
        args.insert(args.end(), c.disk.begin(), c.disk.end());
        for (std::istringstream words(c.words); !words.eof();) args.emplace_back(), words >> args.back();
        const Ended run = Quorvan(args);
        EXPECT_EQ(run.code, c.code) << c.words;
        EXPECT_EQ(run.err, c.err) << c.words;
    }
}

TEST(StandardError, OneHeadOneSectorInTheSingular) {
    Folder folder;
    const std::string disk = folder / "one.img";
    ASSERT_TRUE(program_run::Shell("truncate -s 512 " + disk));
    const Ended run = Quorvan({"--disk", disk, "1", "0", "0", "1", "1"});
    EXPECT_EQ(run.err.rfind("quorvan: the BIOS geometry of disk 1 (1 head, 1 sector a track) was guessed", 0), 0u)
        << run.err;
}

// A word such as -1 goes to the program, as DOS would hand it over, not to getopt.
TEST(StandardError, ANegativeNumberIsACommandWord) {
    Folder folder;
    const std::string disk = folder / "disk.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " " + disk));
    const Ended usage = Quorvan({"--disk", disk, "X"});
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-1"}, {"-12", "0", "1", "2", "4"}}) {
        std::vector<std::string> args = {"--disk", disk};
        args.insert(args.end(), words.begin(), words.end());
        const Ended run = Quorvan(args);
        EXPECT_EQ(run.code, usage.code) << words[0];
        EXPECT_EQ(run.out, usage.out) << words[0];  // the program's own usage text
        EXPECT_EQ(run.err, "") << words[0];
        host::MachineOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseMachineOptions(args, options, error)) << error;
        EXPECT_EQ(options.commandWords, words);
    }
}

TEST(StandardError, OffsetsInGigabytesAndTerabytes) {
    const std::pair<const char*, uint64_t> cases[] = {{"1G", 2097152}, {"2T", uint64_t{1} << 32}, {"1M", 2048}};
    for (const auto& [text, sectors] : cases) {
        uint64_t parsed = 0;
        EXPECT_TRUE(host::ParseOffset(text, parsed)) << text;
        EXPECT_EQ(parsed, sectors) << text;
    }
    uint64_t parsed = 0;
    EXPECT_FALSE(host::ParseOffset("1P", parsed));
    EXPECT_FALSE(host::ParseOffset("2000T", parsed));  // beyond what a disk holds
    Folder folder;
    const std::string inner = folder / "inner.img", outer = folder / "outer.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " " + inner + " && truncate -s 1G " +
                                   outer + " && cat " + inner + " >> " + outer));
    const Ended alone = Quorvan({"--disk", inner, "1"});
    const Ended inside = Quorvan({"--disk", outer, "--offset", "1G", "1"});
    EXPECT_EQ(inside.code, 0) << inside.err;
    EXPECT_EQ(inside.out, alone.out);
}

}  // namespace
