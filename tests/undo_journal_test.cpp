// The undo journal's file as its writer leaves it and its reader takes it: records in
// order, a torn last record ignored, the records before damage kept, other files
// refused; a writer whose append or sync fails cut back to its whole records and mute.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "host/storage/crc32c.h"
#include "host/storage/undo_journal.h"
#include "hooked/fault_plan.h"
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
        std::string error;
        EXPECT_TRUE(journal.Create(path, 1000, error)) << error;
        uint32_t sequence = 0;
        EXPECT_EQ(journal.Save(7, Filled(0x11).data(), Filled(0x22).data(), sequence), 0);
        EXPECT_EQ(journal.Done(sequence, 7, 0), 0);
        EXPECT_EQ(journal.Save(9, Filled(0x33).data(), Filled(0x44).data(), sequence), 0);
    }
    return program_run::ReadFile(path);
}

bool Parse(const std::string& bytes, Journal& journal, std::string& error) {
    return host::ParseJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), journal, error);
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
    std::string version = whole;
    version[8] = 2;
    const uint32_t crc = host::Crc32c(reinterpret_cast<const uint8_t*>(version.data()), 60);
    std::memcpy(version.data() + 60, &crc, 4);
    const std::string at64 = " at byte " + std::to_string(JOURNAL_HEADER_BYTES);
    const Case cases[] = {
        {"end record torn", whole.substr(0, whole.size() - 5), true, 2, true, ""},
        {"second save torn", whole.substr(0, secondSave + 200), true, 1, true, ""},
        {"second save failing its CRC", lastFlipped, true, 1, true, ""},
        {"only the header", whole.substr(0, JOURNAL_HEADER_BYTES), true, 0, false, ""},
        {"a save damaged before others", flipped, true, 0, false, "damaged" + at64},
        {"the second save damaged", secondFlipped, true, 1, false, "damaged at byte " + std::to_string(secondSave)},
        {"bytes after the end", whole + std::string(JOURNAL_DONE_BYTES, '\0'), true, 2, false,
         "bytes after its end record at byte " + std::to_string(whole.size())},
        {"header cut", whole.substr(0, 40), false, 0, false, ""},
        {"another file", std::string(4096, 'x'), false, 0, false, ""},
        {"version 2", version, false, 0, false, ""},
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
        EXPECT_EQ(journal.damage, c.damage) << c.name;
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
            std::string error;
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
        EXPECT_TRUE(parsed.damage.empty() && !parsed.tornTail && !parsed.ended) << c.plan;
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
    std::string error;
    EXPECT_FALSE(journal.Create(folder / "j.qvu", 10, error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_EQ(program_run::ReadFile(folder / "j.qvu"), "keep\n");
}

}  // namespace
