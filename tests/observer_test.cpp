// What the core tells its platform about a run: the geometry and mode, every cylinder the
// scan passes, every candidate it could not read, every FAT row, the examination's
// signatures and shape counts, every pair a comparison or repair takes and how a
// comparison judged it, and every sector a repair writes. The notes must match the report, and a
// run with an observer must make the same calls and print the same bytes as one without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/pc/run_observer.h"
#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::FatSector;
using testing_support::FilledSector;
using testing_support::RunOn;
using testing_support::TempImage;

constexpr uint32_t CYLINDERS = 20, HEADS = 16, SECTORS = 63;
constexpr int32_t PER_CYLINDER = HEADS * SECTORS;
constexpr int32_t LAST_LBA = CYLINDERS * PER_CYLINDER - 1;
constexpr uint64_t LONE_SIGNATURE = 5 * PER_CYLINDER + 32;  // a FAT start without a second copy
constexpr uint64_t UNREADABLE_CANDIDATE = 7 * PER_CYLINDER + 1;

// Each note as one line of text, in the order the core gave them; a line of its own
// where Noted did not follow a note at once with that note's kind.
class NoteLog : public host::RunObserver {
    using Kind = host::NoteKind;

public:
    std::vector<std::string> notes;

    void Run(const platform::RunNote& r) override {
        static const char* const MODES[] = {"scan", "examination", "repair", "twinfix"};
        if (r.examinedSectors != r.cylinders * r.heads * r.sectorsPerTrack || r.cutTo32Bits)
            Add("run note of other examined sectors", Kind::Run);
        Add("run " + std::to_string(r.driveCode) + " " + std::to_string(r.cylinders) + "/" +
            std::to_string(r.heads) + "/" + std::to_string(r.sectorsPerTrack) + (r.biosExtensions ? " edd" : "") +
            (r.ataLbaMode ? " lba" : "") + " " + MODES[static_cast<int>(r.mode)],
            Kind::Run);
    }
    void ScanPosition(int32_t lba, int32_t lastLba) override {
        Add("position " + std::to_string(lba) + "/" + std::to_string(lastLba), Kind::ScanPosition);
    }
    void FatRow(const platform::FatRowNote& r) override {
        Add("row " + std::to_string(r.fat1Start) +
            (r.secondFound ? " " + std::to_string(r.fat2Start) + " " + std::to_string(r.fatSize) + " " +
                                 std::to_string(r.goodCount) + " " + std::to_string(r.repairableCount) + " " +
                                 std::to_string(r.badCount)
                           : " not found") +
            (r.printed ? " printed" : ""),
            Kind::FatRow);
    }
    void ScanDone(int32_t unreadableCount) override {
        Add("scan done " + std::to_string(unreadableCount), Kind::ScanDone);
    }
    void Examination(const platform::ExaminationNote& e) override {
        Add("examination " + Code(e.fat1Signature) + " " + Code(e.fat2Signature) + " " +
            std::to_string(e.looksLikeFat1Count) + " " + std::to_string(e.looksLikeFat2Count),
            Kind::Examination);
    }
    void PairPosition(int32_t pair, int32_t pairCount) override {
        Add("pair " + std::to_string(pair) + "/" + std::to_string(pairCount), Kind::PairPosition);
    }
    void PairClass(int32_t pair, platform::PairClass c) override {
        Add("class " + std::to_string(pair) + " " + "grbu"[static_cast<int>(c)], Kind::PairClass);
    }
    void UnreadableCandidate(int32_t lba) override {
        Add("unreadable " + std::to_string(lba), Kind::UnreadableCandidate);
    }
    void SectorWrite(const platform::SectorWriteNote& w) override {
        Add("write " + std::to_string(w.lba) + " copy " + std::to_string(w.copy) + (w.written ? " ok" : " failed"),
            Kind::SectorWrite);
    }
    void RepairDone(int32_t repairedCount) override {
        Add("repair done " + std::to_string(repairedCount), Kind::RepairDone);
    }
    void Noted(Kind kind) override {
        if (!awaiting_ || kind != awaited_) notes.push_back("Noted without its note");
        awaiting_ = false;
    }
    // Ends the log: a last note must have had its Noted too.
    std::vector<std::string> Notes() {
        if (awaiting_) notes.push_back("no Noted after the last note");
        return notes;
    }

private:
    void Add(const std::string& note, Kind kind) {
        if (awaiting_) notes.push_back("no Noted after a note");
        notes.push_back(note);
        awaited_ = kind;
        awaiting_ = true;
    }
    Kind awaited_ = Kind::Run;
    bool awaiting_ = false;
    static std::string Code(platform::SignatureCode c) {
        return c == platform::SignatureCode::Ok ? "OK" : c == platform::SignatureCode::NoSignature ? "NB" : "NR";
    }
};

// One call of the log as text: kind, vector or port, all registers, the request block.
std::string Describe(const host::LoggedCall& c) {
    auto registers = [](const platform::Registers& r) {
        std::string text;
        for (uint16_t v : {r.ax, r.bx, r.cx, r.dx, r.bp, r.si, r.di, r.flags, r.ds, r.es}) text += std::to_string(v) + ",";
        return text;
    };
    std::string text = std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.vector) + " " +
                       registers(c.before) + " " + registers(c.after) + " " + std::to_string(c.port) + " " +
                       std::to_string(c.value) + " ";
    for (uint8_t b : c.request) text += std::to_string(b) + ".";
    return text;
}

struct Outcome {
    std::string output;
    int code;
    std::vector<std::string> calls;
    std::vector<uint8_t> image;
};

// A disk of 20 cylinders: a FAT of four sectors a copy at LBA 64 (cylinder 0, head 1,
// sector 2) whose second pair is filled in copy 1 and third pair in copy 2, a lone FAT
// signature and an unreadable candidate. `badPair` gives copy 1's last pair other bytes.
class ObservedRun : public ::testing::Test {
protected:
    void Build(bool badPair) {
        image = std::make_unique<TempImage>(CYLINDERS * PER_CYLINDER);
        for (uint64_t i = 0; i < 4; ++i) {
            image->Write(64 + i, FatSector(static_cast<uint16_t>(i * 256), i == 0));
            image->Write(68 + i, FatSector(static_cast<uint16_t>(i * 256), i == 0));
        }
        image->Write(65, FilledSector(0xF6));
        image->Write(70, FilledSector(0xF6));
        if (badPair) image->Write(67, FilledSector(0x5A));
        image->Write(LONE_SIGNATURE, FatSector(7777, true));
    }

    Outcome Run(const std::string& tail, bool badPair, host::RunObserver* observer,
                const std::set<uint64_t>& unwritable = {}) {
        Build(badPair);
        host::VirtualPc pc;
        host::BiosDisk& disk = AttachDisk(pc, image->Path(), host::BiosGeometry{CYLINDERS, HEADS, SECTORS});
        disk.faults.unreadable = {UNREADABLE_CANDIDATE};
        disk.faults.unwritable = unwritable;
        pc.Log().enabled = true;
        pc.observer = observer;
        const testing_support::RunResult result = RunOn(pc, tail);
        Outcome outcome{result.output, result.code, {}, image->Contents()};
        for (const host::LoggedCall& call : pc.Log().calls) outcome.calls.push_back(Describe(call));
        return outcome;
    }

    // Runs without and with an observer; both must agree in every call, byte and sector.
    std::vector<std::string> Observe(const std::string& tail, bool badPair = false,
                                     const std::set<uint64_t>& unwritable = {}) {
        const Outcome plain = Run(tail, badPair, nullptr, unwritable);
        NoteLog log;
        const Outcome observed = Run(tail, badPair, &log, unwritable);
        EXPECT_EQ(observed.code, plain.code);
        EXPECT_EQ(observed.output, plain.output);
        EXPECT_EQ(observed.calls, plain.calls);
        EXPECT_TRUE(observed.image == plain.image);
        EXPECT_FALSE(plain.calls.empty());
        lastOutput = observed.output;
        return log.Notes();
    }

    std::unique_ptr<TempImage> image;
    std::string lastOutput;
};

using Notes = std::vector<std::string>;

Notes operator+(Notes a, const Notes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A comparison's notes: each pair taken, then its class, one letter a pair of `classes`
// (g good, r repairable, b bad, u unreadable).
Notes Compared(const std::string& classes) {
    Notes notes;
    const std::string count = std::to_string(classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        notes.push_back("pair " + std::to_string(i) + "/" + count);
        notes.push_back("class " + std::to_string(i) + " " + classes[i]);
    }
    return notes;
}

// The notes of an examination of the FAT at LBA 64 in the given mode.
Notes ExaminationNotes(const std::string& mode, const std::string& classes, const std::string& row,
                       const std::string& shapes) {
    return Notes{"run 128 20/16/63 edd " + mode} + Compared(classes) + Notes{"row 64 68 4 " + row + " printed", shapes};
}

TEST_F(ObservedRun, ScanNotesEveryCylinderEveryRowAndTheUnreadableCount) {
    Notes expected = {"run 128 20/16/63 edd scan"};
    for (int32_t c = 0; c < static_cast<int32_t>(CYLINDERS); ++c) {
        expected.push_back("position " + std::to_string(c * PER_CYLINDER) + "/" + std::to_string(LAST_LBA));
        if (c == 0) expected = expected + Compared("grrg") + Notes{"row 64 68 4 2 2 0 printed"};
        if (c == 5) expected.push_back("row " + std::to_string(LONE_SIGNATURE) + " not found printed");
        if (c == 7) expected.push_back("unreadable " + std::to_string(UNREADABLE_CANDIDATE));
    }
    expected.push_back("scan done 1");
    EXPECT_EQ(Observe("1"), expected);
    // The table of the same run.
    EXPECT_NE(lastOutput.find("    0   1  2        4        2            2        0\r\n"
                              "    5   0 33   Second FAT not found.\r\n"
                              "There was sectors, which could not be read.\r\n"),
              std::string::npos);
}

TEST_F(ObservedRun, ExaminationNotesItsPairsRowSignaturesAndShapes) {
    const Notes expected = ExaminationNotes("examination", "grrg", "2 2 0", "examination OK OK 3 3");
    EXPECT_EQ(Observe("1 0 1 2 4"), expected);
    EXPECT_NE(lastOutput.find("    0   1  2        4        2            2        0\r\n\r\n"
                              "Signature FAT 1:    OK\r\nSignature FAT 2:    OK\r\n"
                              "Looks like FAT 1: 3 \r\nLooks like FAT 2: 3 \r\n"),
              std::string::npos);
    // One sector further on: neither copy opens with the signature; the last pair differs.
    const Notes shifted = Observe("1 0 1 3 4");
    EXPECT_EQ(shifted, (Notes{"run 128 20/16/63 edd examination"} + Compared("rrgb") +
                        Notes{"row 65 69 4 1 2 1 printed", "examination NB NB 3 3"}));
    // At the unreadable sector: its pair is bad and its signature not read.
    const Notes unreadable = Observe("1 7 0 2 4");
    EXPECT_EQ(unreadable, (Notes{"run 128 20/16/63 edd examination"} + Compared("uggg") +
                           Notes{"row 7057 7061 4 3 0 1 printed", "examination NR NB 3 4"}));
    EXPECT_NE(lastOutput.find("Signature FAT 1:    NR\r\n"), std::string::npos);
}

TEST_F(ObservedRun, RepairNotesEachWriteWithItsCopyAndOutcome) {
    const Notes examination = ExaminationNotes("repair", "grrg", "2 2 0", "examination OK OK 3 3");
    const Notes written = examination + Notes{"pair 0/4", "pair 1/4", "write 65 copy 1 ok", "pair 2/4",
                                              "write 70 copy 2 ok", "pair 3/4", "repair done 2"};
    EXPECT_EQ(Observe("1 0 1 2 4 repair"), written);
    const Notes oneFailed = examination + Notes{"pair 0/4", "pair 1/4", "write 65 copy 1 ok", "pair 2/4",
                                                "write 70 copy 2 failed", "pair 3/4", "repair done 1"};
    EXPECT_EQ(Observe("1 0 1 2 4 repair", false, {70}), oneFailed);
    EXPECT_NE(lastOutput.find("Sectors repaired:   1 \r\n"), std::string::npos);
}

TEST_F(ObservedRun, TwinfixNotesTheCopy1SectorsItOverwrites) {
    const Notes expected = ExaminationNotes("twinfix", "grrb", "1 2 1", "examination OK OK 2 3") +
                           Notes{"pair 0/4", "pair 1/4", "write 65 copy 1 ok", "pair 2/4", "pair 3/4",
                                 "write 67 copy 1 ok", "repair done 2"};
    EXPECT_EQ(Observe("1 0 1 2 4 twinfix", true), expected);
}

TEST_F(ObservedRun, RefusalsAndUsageNoteNothingOfTheFat) {
    EXPECT_EQ(Observe("1 0 1 2 4 repair", true), ExaminationNotes("repair", "grrb", "1 2 1", "examination OK OK 2 3"));
    EXPECT_EQ(Observe("1 25 0 1 4"), Notes{"run 128 20/16/63 edd examination"});
    EXPECT_EQ(Observe("9"), Notes{});
    EXPECT_EQ(Observe("2"), Notes{});
}

}  // namespace
