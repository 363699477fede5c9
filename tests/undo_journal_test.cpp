// The undo journal's file as its writer leaves it and its reader takes it: records in
// order, a torn last record ignored, the records before damage kept, other files
// refused; a writer whose append or sync fails cut back to its whole records and mute.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "error_print.h"
#include "hooked/fault_plan.h"
#include "host/bytes/number_text.h"
#include "host/cli/restore/restore_lines.h"
#include "host/storage/crc32c.h"
#include "host/storage/undo_journal.h"
#include "host/storage/undo_layer.h"
#include "program_run.h"

namespace {

using host::Journal;
using host::JOURNAL_DONE_BYTES;
using host::JOURNAL_END_BYTES;
using host::JOURNAL_HEADER_BYTES;
using host::JOURNAL_SAVE_BYTES;

std::array<uint8_t, 512> Filled(uint8_t b) {
    std::array<uint8_t, 512> s;
    s.fill(b);
    return s;
}

// A journal of two saves, the first done and the second in flight, closed by its end record.
std::string TwoSaves(const program_run::Folder& folder) {
    const std::string path = folder / "j.qvu";
    {
        host::UndoJournal journal;
        host::StorageError error;
        EXPECT_TRUE(journal.Create(path, 1000, error)) << error;
        uint32_t sequence = 0;
        EXPECT_EQ(journal.Save(7, Filled(0x11).data(), Filled(0x22).data(), sequence), 0);
        EXPECT_EQ(journal.Done(sequence, 7, 0), 0);
        EXPECT_EQ(journal.Save(9, Filled(0x33).data(), Filled(0x44).data(), sequence), 0);
    }
    return program_run::ReadFile(path);
}

// `bytes` with the header's version set to `version` (and its CRC to fit).
std::string WithVersion(std::string bytes, uint8_t version) {
    bytes[8] = static_cast<char>(version);
    const uint32_t crc = host::Crc32c(reinterpret_cast<const uint8_t*>(bytes.data()), 60);
    std::memcpy(bytes.data() + 60, &crc, 4);
    return bytes;
}

bool Parse(const std::string& bytes, Journal& journal, std::string& error) {
    host::JournalProblem refusal;
    const bool taken = host::ParseJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), journal, refusal);
    error = host::JournalFaultText(refusal);
    return taken;
}

TEST(UndoJournal, TheReaderTakesWhatTheWriterWrote) {
    program_run::Folder folder;
    const std::string bytes = TwoSaves(folder);
    ASSERT_EQ(bytes.size(), JOURNAL_HEADER_BYTES + 2 * JOURNAL_SAVE_BYTES + JOURNAL_DONE_BYTES + JOURNAL_END_BYTES);
    Journal journal;
    std::string error;
    ASSERT_TRUE(Parse(bytes, journal, error)) << error;
    EXPECT_EQ(journal.sectorCount, 1000u);
    EXPECT_TRUE(journal.ended);
    EXPECT_FALSE(journal.tornTail);
    ASSERT_EQ(journal.saves.size(), 2u);
    EXPECT_EQ(journal.saves[0].lba, 7u);
    EXPECT_EQ(journal.saves[0].state, host::SaveState::Written);
    EXPECT_EQ(journal.saves[0].before, Filled(0x11));
    EXPECT_EQ(journal.saves[0].writtenCrc, host::Crc32c(Filled(0x22).data(), 512));
    EXPECT_EQ(journal.saves[1].lba, 9u);
    EXPECT_EQ(journal.saves[1].state, host::SaveState::InFlight);
    EXPECT_EQ(journal.saves[1].before, Filled(0x33));
}

// A batch: its saves first, then their done marks; a done mark repeated, or of a save
// not made, is damage.
TEST(UndoJournal, ABatchIsSavedFirstAndMarkedDoneAfter) {
    program_run::Folder folder;
    const std::string path = folder / "batch.qvu";
    {
        host::UndoJournal journal;
        host::StorageError error;
        ASSERT_TRUE(journal.Create(path, 1000, error)) << error;
        const auto a = Filled(0x11), b = Filled(0x22), c = Filled(0x33);
        const host::UndoJournal::SaveItem items[] = {{5, a.data(), b.data()}, {6, b.data(), c.data()}, {9, c.data(), a.data()}};
        uint32_t first = 0;
        ASSERT_EQ(journal.SaveBatch(items, 3, first), 0);
        EXPECT_EQ(first, 1u);
        const uint64_t lbas[] = {5, 6, 9};
        const int results[] = {0, EIO, ECANCELED};
        ASSERT_EQ(journal.DoneBatch(first, lbas, results, 3), 0);
    }
    const std::string bytes = program_run::ReadFile(path);
    ASSERT_EQ(bytes.size(), JOURNAL_HEADER_BYTES + 3 * JOURNAL_SAVE_BYTES + 3 * JOURNAL_DONE_BYTES + JOURNAL_END_BYTES);
    Journal journal;
    std::string error;
    ASSERT_TRUE(Parse(bytes, journal, error)) << error;
    ASSERT_EQ(journal.saves.size(), 3u);
    EXPECT_EQ(journal.saves[0].state, host::SaveState::Written);
    EXPECT_EQ(journal.saves[1].state, host::SaveState::Failed);
    EXPECT_EQ(journal.saves[1].error, static_cast<uint32_t>(EIO));
    EXPECT_EQ(journal.saves[2].state, host::SaveState::Failed);
    EXPECT_EQ(journal.saves[2].before, Filled(0x33));
    EXPECT_FALSE(journal.damage.Any()) << host::JournalFaultText(journal.damage);

    // The first done mark once more, in place of the end record.
    const size_t firstDone = JOURNAL_HEADER_BYTES + 3 * JOURNAL_SAVE_BYTES;
    const std::string repeated = bytes.substr(0, bytes.size() - JOURNAL_END_BYTES) +
                                 bytes.substr(firstDone, JOURNAL_DONE_BYTES) + bytes.substr(bytes.size() - JOURNAL_END_BYTES);
    ASSERT_TRUE(Parse(repeated, journal, error)) << error;
    EXPECT_EQ(host::JournalFaultText(journal.damage), "a done mark without its save at byte " + host::Grouped(bytes.size() - JOURNAL_END_BYTES));
}

// A torn last record is forgiven; damage before the end stops the reading there, and
// the whole records before it are kept; a header of another kind refuses the file.
TEST(UndoJournal, OnlyATornLastRecordIsForgiven) {
    program_run::Folder folder;
    const std::string whole = TwoSaves(folder);
    const size_t secondSave = JOURNAL_HEADER_BYTES + JOURNAL_SAVE_BYTES + JOURNAL_DONE_BYTES;
    struct Case {
        const char* name;
        std::string bytes;
        bool taken;
        size_t saves;
        bool torn;
        std::string damage;
    };
    std::string flipped = whole;
    flipped[JOURNAL_HEADER_BYTES + 100] ^= 1;  // inside the first save's saved sector
    std::string secondFlipped = whole;
    secondFlipped[secondSave + 100] ^= 1;
    std::string lastFlipped = whole.substr(0, whole.size() - JOURNAL_END_BYTES);
    lastFlipped[secondSave + 300] ^= 1;
    const std::string version = WithVersion(whole, 3);
    const std::string at64 = " at byte " + std::to_string(JOURNAL_HEADER_BYTES);
    const Case cases[] = {
        {"end record torn", whole.substr(0, whole.size() - 5), true, 2, true, ""},
        {"second save torn", whole.substr(0, secondSave + 200), true, 1, true, ""},
        {"second save failing its CRC", lastFlipped, true, 1, true, ""},
        {"only the header", whole.substr(0, JOURNAL_HEADER_BYTES), true, 0, false, ""},
        {"a save damaged before others", flipped, true, 0, false, "damaged" + at64},
        {"the second save damaged", secondFlipped, true, 1, false, "damaged at byte " + host::Grouped(secondSave)},
        {"bytes after the end", whole + std::string(JOURNAL_DONE_BYTES, '\0'), true, 2, false,
         "bytes after its end record at byte " + host::Grouped(whole.size())},
        {"header cut", whole.substr(0, 40), false, 0, false, ""},
        {"another file", std::string(4096, 'x'), false, 0, false, ""},
        {"version 3", version, false, 0, false, ""},
        {"version 1, one save in flight at a time", WithVersion(whole, 1), true, 2, false, ""},
    };
    for (const Case& c : cases) {
        Journal journal;
        std::string error;
        EXPECT_EQ(Parse(c.bytes, journal, error), c.taken) << c.name << ": " << error;
        if (!c.taken) {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(journal.saves.size(), c.saves) << c.name;
        EXPECT_EQ(journal.tornTail, c.torn) << c.name;
        EXPECT_EQ(host::JournalFaultText(journal.damage), c.damage) << c.name;
    }
}

// Write-ahead: once an append or its sync fails, the file holds only whole records and
// takes nothing more, not even its end record, and every later save fails.
TEST(UndoJournal, AFailedAppendCutsTheFileBackAndTakesNothingMore) {
    const size_t firstWhole = JOURNAL_HEADER_BYTES + JOURNAL_SAVE_BYTES + JOURNAL_DONE_BYTES;
    struct Case {
        const char* plan;
        int error;
        bool inSync;
    };
    for (const Case& c : {Case{"journal-full:2", ENOSPC, false}, Case{"journal-sync:2", EIO, true}}) {
        program_run::Folder folder;
        const std::string path = folder / "j.qvu";
        faults::Plan plan;
        ASSERT_TRUE(faults::ParsePlan(c.plan, plan));
        {
            host::UndoJournal journal;
            host::StorageError error;
            ASSERT_TRUE(journal.Create(path, 1000, error, [&](std::unique_ptr<host::JournalFile> file) {
                return faults::FaultJournal(std::move(file), plan);
            })) << error;
            uint32_t sequence = 0;
            ASSERT_EQ(journal.Save(7, Filled(0x11).data(), Filled(0x22).data(), sequence), 0);
            ASSERT_EQ(journal.Done(sequence, 7, 0), 0);
            EXPECT_EQ(journal.Save(8, Filled(0x33).data(), Filled(0x44).data(), sequence), c.error) << c.plan;
            EXPECT_EQ(journal.Failure(), c.error) << c.plan;
            EXPECT_EQ(journal.FailedInSync(), c.inSync) << c.plan;
            // The fault has passed, yet nothing more goes in.
            EXPECT_EQ(journal.Save(9, Filled(0x55).data(), Filled(0x66).data(), sequence), c.error) << c.plan;
            EXPECT_EQ(journal.Done(sequence, 9, 0), c.error) << c.plan;
            EXPECT_EQ(journal.Saves(), 1u) << c.plan;
        }
        const std::string bytes = program_run::ReadFile(path);
        EXPECT_EQ(bytes.size(), firstWhole) << c.plan;
        Journal parsed;
        std::string error;
        ASSERT_TRUE(Parse(bytes, parsed, error)) << error;
        EXPECT_EQ(parsed.saves.size(), 1u) << c.plan;
        EXPECT_TRUE(!parsed.damage.Any() && !parsed.tornTail && !parsed.ended) << c.plan;
    }
}

TEST(UndoJournal, Crc32cIsCastagnolis) {
    const char check[] = "123456789";  // the standard check value of CRC-32C
    EXPECT_EQ(host::Crc32c(reinterpret_cast<const uint8_t*>(check), 9), 0xE3069283u);
}

TEST(UndoJournal, AnExistingFileIsNeverTakenOver) {
    program_run::Folder folder;
    ASSERT_TRUE(program_run::Shell("echo keep > " + folder / "j.qvu"));
    host::UndoJournal journal;
    host::StorageError error;
    EXPECT_FALSE(journal.Create(folder / "j.qvu", 10, error));
    EXPECT_EQ(error.failure, host::StorageFailure::System) << error;
    EXPECT_EQ(error.errnum, EEXIST) << error;
    EXPECT_EQ(error.path, folder / "j.qvu");
    EXPECT_EQ(program_run::ReadFile(folder / "j.qvu"), "keep\n");
}

}  // namespace

namespace {

// Counts the syncs of the journal file it wraps.
class CountingFile : public host::JournalFile {
public:
    CountingFile(std::unique_ptr<host::JournalFile> file, int& syncs) : file_(std::move(file)), syncs_(syncs) {}
    int Append(const uint8_t* bytes, size_t size, size_t& written) override { return file_->Append(bytes, size, written); }
    int Sync() override { return ++syncs_, file_->Sync(); }
    int Truncate(uint64_t length) override { return file_->Truncate(length); }

private:
    std::unique_ptr<host::JournalFile> file_;
    int& syncs_;
};

// A disk in memory that counts the batches it is given and fails write `failAt` (from 1).
class CountingDisk : public host::DiskLayer {
public:
    explicit CountingDisk(size_t failAt = 0) : sectors_(64, Filled(0x5A)), failAt_(failAt) {}
    uint64_t SectorCount() const override { return sectors_.size(); }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        for (uint32_t i = 0; i < count; ++i) std::memcpy(out + i * 512, sectors_.at(lba + i).data(), 512);
        return true;
    }
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override {
        for (uint32_t i = 0; i < count; ++i) {
            if (++writes == failAt_) return EIO;
            std::memcpy(sectors_.at(lba + i).data(), in + i * 512, 512);
        }
        return 0;
    }
    host::BatchResult WriteBatch(const host::BatchSector* sectors, size_t count) override {
        ++batches;
        return DiskLayer::WriteBatch(sectors, count);
    }
    size_t writes = 0;
    int batches = 0;

private:
    std::vector<std::array<uint8_t, 512>> sectors_;
    size_t failAt_;
};

}  // namespace

// A batch through the undo layer: its saves synced once, written below in one batch,
// its done marks not synced; a write failing partway marks the rest not tried, and the
// journal holds every sector's old contents either way.
TEST(UndoLayer, ABatchIsSavedWithOneSyncAndMarkedDoneWithNone) {
    for (const size_t failAt : {size_t{0}, size_t{4}}) {
        program_run::Folder folder;
        const std::string path = folder / "j.qvu";
        int syncs = 0;
        CountingDisk disk(failAt);
        {
            host::UndoJournal journal;
            host::StorageError error;
            ASSERT_TRUE(journal.Create(path, disk.SectorCount(), error, [&](std::unique_ptr<host::JournalFile> file) {
                return std::make_unique<CountingFile>(std::move(file), syncs);
            })) << error;
            const int created = syncs;
            host::UndoLayer undo(disk, journal);
            const auto bytes = Filled(0xC3);
            std::vector<host::BatchSector> batch;
            for (const uint64_t lba : {3, 4, 5, 20, 40, 41}) batch.push_back({lba, bytes.data()});
            const host::BatchResult result = undo.WriteBatch(batch.data(), batch.size());
            EXPECT_EQ(result.written, failAt == 0 ? 6u : 3u);
            EXPECT_EQ(result.error, failAt == 0 ? 0 : EIO);
            EXPECT_EQ(syncs - created, 1) << "one sync for the six saves, none for the done marks";
            EXPECT_EQ(disk.batches, 1);
        }
        Journal parsed;
        std::string error;
        ASSERT_TRUE(Parse(program_run::ReadFile(path), parsed, error)) << error;
        ASSERT_EQ(parsed.saves.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(parsed.saves[i].before, Filled(0x5A)) << i;
            const host::SaveState want = failAt == 0 || i < 3 ? host::SaveState::Written : host::SaveState::Failed;
            EXPECT_EQ(parsed.saves[i].state, want) << failAt << ", save " << i;
        }
        if (failAt != 0) {
            EXPECT_EQ(parsed.saves[3].error, static_cast<uint32_t>(EIO));
        }
    }
}
