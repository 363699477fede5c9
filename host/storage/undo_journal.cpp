/*
 * Builds and parses the byte records of the undo journal. When writing, Create lays down a sealed
 * header; SaveBatch, DoneBatch and End then assemble whole records in memory and pass them to
 * Append, which keeps the good length and a failure that sticks. When reading, ParseJournal checks
 * the header, walks the records by tag and size, and lets TakeRecord rebuild the list of saves.
 * Both directions rest on one numbering: sequence n is the n-th save, counted from 1, and its done
 * mark comes later.
 */
#include "host/storage/undo_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/bytes/little_endian.h"
#include "host/storage/crc32c.h"

namespace host {

namespace {

constexpr char MAGIC[] = "QVNUNDO\n";
constexpr char SAVE_TAG[] = "SAVE";
constexpr char DONE_TAG[] = "DONE";
constexpr char END_TAG[] = "END ";

// Closes a record of `size` bytes with the CRC of the bytes before it.
void Seal(uint8_t* record, size_t size) { Put32(record + size - 4, Crc32c(record, size - 4)); }
// `size` must be at least 4 and lie wholly in the buffer, so callers check the length first. For a
// done record of 24 bytes, the CRC at byte 20 covers bytes 0 to 19.
bool Sealed(const uint8_t* record, size_t size) { return Get32(record + size - 4) == Crc32c(record, size - 4); }

// Needs four readable bytes. An unknown tag gives 0, which ParseJournal handles like a record that
// fails its CRC.
size_t RecordSize(const uint8_t* tag) {
    if (std::memcmp(tag, SAVE_TAG, 4) == 0) return JOURNAL_SAVE_BYTES;
    if (std::memcmp(tag, DONE_TAG, 4) == 0) return JOURNAL_DONE_BYTES;
    if (std::memcmp(tag, END_TAG, 4) == 0) return JOURNAL_END_BYTES;
    return 0;
}

// The order of the checks picks the fault: a file without the magic is no journal, one cut short
// after it has a damaged header, and the version is believed only once the CRC holds.
bool ParseHeader(const uint8_t* data, size_t size, Journal& journal, JournalProblem& refusal) {
    if (size < 8 || std::memcmp(data, MAGIC, 8) != 0) return refusal = {JournalFault::NotAJournal, 0}, false;
    if (size < JOURNAL_HEADER_BYTES || !Sealed(data, JOURNAL_HEADER_BYTES))
        return refusal = {JournalFault::HeaderDamaged, 0}, false;
    const uint32_t version = Get32(data + 8);
    if (version != 1 && version != JOURNAL_VERSION) return refusal = {JournalFault::OtherVersion, version}, false;
    if (Get32(data + 12) != SECTOR_BYTES) return refusal = {JournalFault::OtherSectorSize, 0}, false;
    journal.sectorCount = Get64(data + 16);
    journal.created = Get64(data + 24);
    return true;
}

// Takes one whole, sealed record; None, or why it does not fit the saves before it.
JournalFault TakeRecord(const uint8_t* r, size_t size, Journal& journal) {
    const uint32_t sequence = Get32(r + 4);
    if (size == JOURNAL_SAVE_BYTES) {
        // Keeps `saves` free of gaps, so that sequence n sits at index n - 1: after two saves only
        // sequence 3 is taken.
        if (sequence != journal.saves.size() + 1) return JournalFault::SaveOutOfSequence;
        JournalSave save;
        save.sequence = sequence;
        save.lba = Get64(r + 8);
        save.writtenCrc = Get32(r + 16);
        std::memcpy(save.before.data(), r + 20, SECTOR_BYTES);
        journal.saves.push_back(save);
        return JournalFault::None;
    }
    if (size == JOURNAL_DONE_BYTES) {
        // Zero is refused first, since `sequence - 1` would wrap around.
        if (sequence == 0 || sequence > journal.saves.size()) return JournalFault::DoneWithoutSave;
        JournalSave& save = journal.saves[sequence - 1];
        // Requiring InFlight also refuses a second done mark for the same save.
        if (Get64(r + 8) != save.lba || save.state != SaveState::InFlight)
            return JournalFault::DoneWithoutSave;
        save.error = Get32(r + 16);
        save.state = save.error == 0 ? SaveState::Written : SaveState::Failed;
        return JournalFault::None;
    }
    if (sequence != journal.saves.size()) return JournalFault::EndMiscounts;
    journal.ended = true;
    return JournalFault::None;
}

}  // namespace

// A true result does not mean an intact journal: callers must look at `damage` and `tornTail` as
// well.
bool ParseJournal(const uint8_t* data, size_t size, Journal& journal, JournalProblem& refusal) {
    journal = Journal{};
    if (!ParseHeader(data, size, journal, refusal)) return false;
    size_t at = JOURNAL_HEADER_BYTES;
    while (at < size) {
        const size_t left = size - at;
        const size_t length = left >= 4 ? RecordSize(data + at) : 0;
        // Tested before the record itself, so even a fragment behind the end record counts as
        // bytes after the end, not as a torn tail.
        if (journal.ended) return journal.damage = {JournalFault::BytesAfterEnd, at}, true;
        if (length == 0 || length > left || !Sealed(data + at, length)) {
            // Only the last record can be torn; more bytes behind it mean damage.
            if (left > JOURNAL_SAVE_BYTES) return journal.damage = {JournalFault::RecordDamaged, at}, true;
            journal.tornTail = true;
            return true;
        }
        if (const JournalFault misfit = TakeRecord(data + at, length, journal); misfit != JournalFault::None)
            return journal.damage = {misfit, at}, true;
        at += length;
    }
    return true;
}

UndoJournal::~UndoJournal() { (void)Finish(); }

int UndoJournal::Finish() {
    if (!file_ || finished_ || failure_ != 0) return 0;
    // Set before the append, so an end record that fails is not tried again by the destructor.
    finished_ = true;
    return End();
}

bool UndoJournal::Create(const std::string& path, uint64_t sectorCount, StorageError& error,
                         const JournalFileWrap& wrap) {
    // O_EXCL makes an existing file an error, so an earlier journal is never overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return error = SystemError(path), false;
    file_ = DescriptorJournalFile(fd);
    if (wrap) file_ = wrap(std::move(file_));
    path_ = path;
    uint8_t header[JOURNAL_HEADER_BYTES] = {};
    std::memcpy(header, MAGIC, 8);
    Put32(header + 8, JOURNAL_VERSION);
    Put32(header + 12, SECTOR_BYTES);
    Put64(header + 16, sectorCount);
    Put64(header + 24, static_cast<uint64_t>(std::time(nullptr)));
    Seal(header, sizeof header);
    // The folder entry is synced too, so the journal outlives a power loss.
    const std::string folder = std::filesystem::absolute(path).parent_path().string();
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failed = Append(header, sizeof header);
    if (failed == 0 && (dir < 0 || fsync(dir) != 0)) failed = errno;
    if (dir >= 0) close(dir);
    if (failed == 0) return true;
    error = SystemError(path);
    // Put back from `failed`, because the close above may have changed errno.
    error.errnum = failed;
    // Without a file, Finish in the destructor has nothing to append to.
    file_.reset();
    unlink(path.c_str());
    return false;
}

// Appends whole records and (unless `sync` is false) syncs them. On a failure the file is
// cut back to the records before them (a short write leaves part of one) and the journal
// takes nothing more: a save after a failed sync would otherwise repeat a sequence
// number the file may hold.
int UndoJournal::Append(const uint8_t* bytes, size_t size, bool sync) {
    if (failure_ != 0) return failure_;
    size_t written = 0;
    int failed = file_->Append(bytes, size, written);
    if (failed == 0 && sync) {
        failed = file_->Sync();
        failedInSync_ = failed != 0;
    }
    if (failed == 0) {
        // Advances only after the append and any requested sync succeed, which makes it the point
        // to cut back to: a header and two saves give 64 + 2 * 536 = 1136, and a third save that
        // fails is cut off there.
        length_ += size;
        return 0;
    }
    failure_ = failed;
    if (file_->Truncate(length_) == 0) (void)file_->Sync();
    return failed;
}

// With 5 saves made, a batch of 3 gets sequences 6, 7 and 8, and `saves_` becomes 8 only once all
// are synced. `before` and `after` must each point to a full sector.
int UndoJournal::SaveBatch(const SaveItem* items, size_t count, uint32_t& first) {
    first = saves_ + 1;
    std::vector<uint8_t> records(count * JOURNAL_SAVE_BYTES);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = &records[i * JOURNAL_SAVE_BYTES];
        std::memcpy(record, SAVE_TAG, 4);
        Put32(record + 4, first + static_cast<uint32_t>(i));
        Put64(record + 8, items[i].lba);
        Put32(record + 16, Crc32c(items[i].after, SECTOR_BYTES));
        std::memcpy(record + 20, items[i].before, SECTOR_BYTES);
        Seal(record, JOURNAL_SAVE_BYTES);
    }
    const int failed = Append(records.data(), records.size());
    if (failed == 0) saves_ += static_cast<uint32_t>(count);
    return failed;
}

// `lbas` must follow the order given to SaveBatch, as the reader compares each mark's sector with
// that of its save.
int UndoJournal::DoneBatch(uint32_t first, const uint64_t* lbas, const int* results, size_t count) {
    std::vector<uint8_t> records(count * JOURNAL_DONE_BYTES);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = &records[i * JOURNAL_DONE_BYTES];
        std::memcpy(record, DONE_TAG, 4);
        Put32(record + 4, first + static_cast<uint32_t>(i));
        Put64(record + 8, lbas[i]);
        Put32(record + 16, static_cast<uint32_t>(results[i]));
        Seal(record, JOURNAL_DONE_BYTES);
    }
    return Append(records.data(), records.size(), false);
}

int UndoJournal::End() {
    uint8_t record[JOURNAL_END_BYTES] = {};
    std::memcpy(record, END_TAG, 4);
    // The count lets the reader notice an end record that disagrees with the saves before it; a
    // run without saves writes 0.
    Put32(record + 4, saves_);
    Seal(record, sizeof record);
    return Append(record, sizeof record);
}

}  // namespace host
