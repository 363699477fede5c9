// The undo journal: before sectors of a disk are written, their numbers and present
// contents are appended and made durable (one fsync for a whole batch of them); after
// the writes a done mark follows for each, not synced of its own: a done mark lost to a
// crash leaves its save in flight, which a restore writes back all the same. Restoring
// every saved sector, newest first, gives back the disk as it was.
//
// File layout, little-endian, each record closed by the CRC-32C of its other bytes:
//   header  64 bytes: "QVNUNDO\n", version (u32, 1), sector size (u32, 512), sector count
//           of the disk (u64), creation time (u64, seconds since 1970), 28 zero bytes, CRC
//   save   536 bytes: "SAVE", sequence (u32, from 1), sector (u64), CRC-32C of the contents
//           about to be written (u32), the 512 bytes the sector holds now, CRC
//   done    24 bytes: "DONE", sequence and sector of its save, result (u32: 0 written,
//           else the errno of the failed write), CRC; the saves of a batch come first,
//           then their done marks (version 1 journals have one save in flight at most)
//   end     12 bytes: "END ", number of saves (u32), CRC; written when the run ended
// A record cut short or failing its CRC at the end of the file (a write torn by a crash)
// is ignored; anywhere else the journal is damaged there, and the whole records before
// the damage are still read.
//
// Write-ahead: once an append or its sync fails, the file is cut back to its last whole
// record and nothing more is appended; every later save fails, so no sector is written
// without its record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/storage/disk_layer.h"
#include "host/storage/journal_file.h"
#include "host/storage/storage_error.h"

namespace host {

constexpr uint32_t JOURNAL_VERSION = 2;  // version 1 journals are read too
constexpr size_t JOURNAL_HEADER_BYTES = 64;
constexpr size_t JOURNAL_SAVE_BYTES = 536;
constexpr size_t JOURNAL_DONE_BYTES = 24;
constexpr size_t JOURNAL_END_BYTES = 12;

enum class SaveState { InFlight, Written, Failed };

struct JournalSave {
    uint32_t sequence = 0;
    uint64_t lba = 0;
    uint32_t writtenCrc = 0;  // CRC-32C of the contents the run was about to write
    std::array<uint8_t, SECTOR_BYTES> before{};
    SaveState state = SaveState::InFlight;
    uint32_t error = 0;  // errno of a failed write
};

// Why a journal is refused, or where reading a damaged one stopped.
enum class JournalFault : uint8_t {
    None,
    NotAJournal,        // not an undo journal of quorvan
    HeaderDamaged,
    OtherVersion,       // `number`: the journal's version
    OtherSectorSize,    // its sector size is not 512 bytes
    BytesAfterEnd,      // bytes after its end record, at byte `number`
    RecordDamaged,      // a record damaged at byte `number`
    SaveOutOfSequence,  // at byte `number`
    DoneWithoutSave,    // a done mark without its save, at byte `number`
    EndMiscounts,       // an end record that does not count the saves, at byte `number`
};

struct JournalProblem {
    JournalFault fault = JournalFault::None;
    uint64_t number = 0;
    bool Any() const { return fault != JournalFault::None; }
};

struct Journal {
    uint64_t sectorCount = 0;
    uint64_t created = 0;
    std::vector<JournalSave> saves;
    bool ended = false;  // the end record is there: the run was not cut off
    bool tornTail = false;
    // Why reading stopped before the end (damaged at byte 1200); `saves` holds the
    // whole records before that byte. None when the journal was read to its end.
    JournalProblem damage;
};

// Reads a journal from its bytes; false with `refusal` for a file that is no journal, of
// another version, or with a damaged header.
bool ParseJournal(const uint8_t* data, size_t size, Journal& journal, JournalProblem& refusal);

// What a test build puts around the journal's file (see write_seam.h).
using JournalFileWrap = std::function<std::unique_ptr<JournalFile>(std::unique_ptr<JournalFile>)>;

// The writing side, append only.
class UndoJournal {
public:
    UndoJournal() = default;
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;
    ~UndoJournal();

    // Creates `path` (never one that exists) with its header, durable with its folder
    // entry; false with `error` (the system's errno on `path`) when it cannot.
    bool Create(const std::string& path, uint64_t sectorCount, StorageError& error,
                const JournalFileWrap& wrap = nullptr);
    const std::string& Path() const { return path_; }

    // One sector about to be written: where, what it holds now, what it is to hold.
    struct SaveItem {
        uint64_t lba = 0;
        const uint8_t* before = nullptr;
        const uint8_t* after = nullptr;
    };
    // Appends the save records of a batch and syncs them once; `first` is the sequence of
    // the first (the rest follow it). Returns 0 or the errno; on a failure none is kept.
    int SaveBatch(const SaveItem* items, size_t count, uint32_t& first);
    int Save(uint64_t lba, const uint8_t* before, const uint8_t* after, uint32_t& sequence) {
        const SaveItem item{lba, before, after};
        return SaveBatch(&item, 1, sequence);
    }
    // Appends the done marks of saves `first`, `first` + 1, ... with each write's result
    // (0: written, else its errno), without a sync; returns 0 or the errno.
    int DoneBatch(uint32_t first, const uint64_t* lbas, const int* results, size_t count);
    int Done(uint32_t sequence, uint64_t lba, int result) { return DoneBatch(sequence, &lba, &result, 1); }

    // Appends the end record (once; nothing after a failure); returns 0 or its errno, which
    // Failure() then gives too. Closing without it appends it all the same.
    int Finish();

    // The errno of the append or sync that failed, 0 while none did.
    int Failure() const { return failure_; }
    bool FailedInSync() const { return failedInSync_; }
    // The saves made durable.
    uint32_t Saves() const { return saves_; }

private:
    int Append(const uint8_t* bytes, size_t size, bool sync = true);
    int End();

    std::string path_;
    std::unique_ptr<JournalFile> file_;
    uint64_t length_ = 0;  // bytes of the whole records appended
    uint32_t saves_ = 0;
    int failure_ = 0;
    bool failedInSync_ = false;
    bool finished_ = false;
};

}  // namespace host
