/*
 * Opens a disk as a chain of layers and later turns it writable. Open probes the file, replaces
 * the raw layer by a container or split set where there is one, and checks the size and the
 * offset. Stack links the layers and sets top_, and runs again whenever UseMapfile or
 * OpenForWriting adds one. Until OpenForWriting grants access, writes with sectors in them end in
 * EROFS.
 */
#include "host/storage/disk_stack.h"

#include <climits>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/bytes/utf8.h"
#include "host/storage/container_image.h"
#include "host/storage/split_raw.h"
#include "host/storage/write_seam.h"

namespace host {

namespace {

// The file's first bytes and its last 512, for the container probe.
ContainerFormat Probe(DiskImage& raw) {
    // ReadBytes is used because, unlike Read, it leaves the counters and the read trace alone.
    const uint64_t size = raw.ByteSize();
    std::vector<uint8_t> head(size < CONTAINER_HEAD_BYTES ? size : CONTAINER_HEAD_BYTES);
    // The tail is taken only when it cannot overlap the head: a 1023-byte file gives none, a
    // 1024-byte file gives its last 512 bytes.
    std::vector<uint8_t> tail(size < CONTAINER_HEAD_BYTES + CONTAINER_TAIL_BYTES ? 0 : CONTAINER_TAIL_BYTES);
    // After a failed read the buffer is emptied, so its unread zeros are not compared with any
    // signature.
    if (!raw.ReadBytes(0, head.size(), head.data())) head.clear();
    if (!raw.ReadBytes(size - tail.size(), tail.size(), tail.data())) tail.clear();
    return DetectContainer(head.data(), head.size(), tail.data(), tail.size());
}

// The disk's file name cut to at most `room` bytes, at a character's first byte.
std::string ShortName(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    // name[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's start: "abcé" (5 bytes) with room 4 becomes "abc".
    size_t cut = room;
    while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(name[cut]))) --cut;
    return name.substr(0, cut);
}

// quorvan-undo-NAME-YYYYMMDD-HHMMSS.qvu in the current directory, as an absolute path;
// NAME shortened so that the file name stays within NAME_MAX.
std::string DefaultJournalName(const std::string& diskPath, int attempt) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char number[16] = "";
    // The first attempt has no number and the second, attempt 1, gets "-2".
    if (attempt > 0) std::snprintf(number, sizeof number, "-%d", attempt + 1);
    const std::string tail = std::string("-") + stamp + number + ".qvu";
    const std::string head = "quorvan-undo-";
    const std::string disk = std::filesystem::path(diskPath).filename().string();
    // With NAME_MAX 255, a 13-byte head and a 20-byte tail, 222 bytes are left for the disk's
    // name; a "-2" in the tail makes it 220.
    const std::string name = head + ShortName(disk, NAME_MAX - head.size() - tail.size()) + tail;
    return std::filesystem::absolute(name).string();  // named in full on standard error
}

}  // namespace

bool DiskStack::Open(const std::string& path, uint64_t offset, StorageError& error) {
    return Open(path, offset, std::nullopt, error);
}

// A format given by the caller wins over the probe. On failure the reason is in `error`, and the
// stack has to be opened anew before use.
bool DiskStack::Open(const std::string& path, uint64_t offset, std::optional<ContainerFormat> format,
                     StorageError& error) {
    *this = DiskStack{};
    path_ = path;
    offset_ = offset;
    raw_ = std::make_unique<DiskImage>();
    if (!raw_->Open(path, error)) return false;
    files_ = {path};
    format_ = format.value_or(Probe(*raw_));
    // Segments are looked for when the caller asks for a split set or when the probe finds no
    // container. A caller who names raw gets the one file, even if it belongs to a set.
    const bool split = format ? *format == ContainerFormat::SplitRaw : format_ == ContainerFormat::None;
    const std::vector<std::string> segments = split ? SplitRawSegments(path) : std::vector<std::string>{};
    if (!segments.empty()) format_ = ContainerFormat::SplitRaw;
    error = Failed(StorageFailure::None, path);
    // Reached only when the caller asked for a split set, since otherwise SplitRaw is set just
    // when segments were found.
    if (format_ == ContainerFormat::SplitRaw && segments.empty())
        return error.failure = StorageFailure::SplitNotFirst, false;
    if (format_ != ContainerFormat::None && !OpenContainerLayer(segments, error)) {
        // Tells the report whether the content or the caller chose the format that failed.
        error.detected = !format;
        return false;
    }
    Stack();
    const uint64_t sectors = Bottom()->SectorCount();
    if (sectors == 0) {
        // A 300-byte file has no whole sector, and the report gets the 300.
        error.number = raw_ ? raw_->ByteSize() : 0;
        return error.failure = StorageFailure::NoWholeSector, false;
    }
    // The offset counts sectors, and at least one must remain behind it: on a disk of 1000 sectors
    // 999 is the last one accepted.
    if (offset >= sectors) {
        error.number = offset;
        error.limit = sectors;
        return error.failure = StorageFailure::OffsetBeyondEnd, false;
    }
    return true;
}

bool DiskStack::OpenContainerLayer(const std::vector<std::string>& segments, StorageError& error) {
    if (format_ == ContainerFormat::SplitRaw) {
        files_ = segments;
        container_ = OpenSplitRaw(segments, error);
    } else {
        container_ = OpenContainer(format_, path_, error, files_);
    }
    if (!container_) {
        error.path = path_;
        error.format = format_;
        return false;
    }
    // From here on raw_ is null and container_ is the bottom, which is also how OpenForWriting
    // knows to refuse.
    raw_.reset();  // the library reads the file itself
    return true;
}

DiskLayer* DiskStack::Bottom() { return container_ ? container_.get() : static_cast<DiskLayer*>(raw_.get()); }

// A raw file counts its partial last sector too: 1000 bytes are reported as 1000, though
// SectorCount gives 1.
uint64_t DiskStack::MediaBytes() const {
    if (raw_) return raw_->ByteSize();
    return container_ ? container_->SectorCount() * SECTOR_BYTES : 0;
}

// Needs an open disk, because Stack builds upon Bottom().
void DiskStack::UseMapfile(std::vector<SectorRange> unreadable, uint64_t sectors) {
    unreadable_ = std::move(unreadable);
    mappedSectors_ = sectors;
    Stack();
}

// Bottom to top: raw or container, the undo layer once writing (it saves the file's own
// bytes), the mapfile's unread sectors, the offset window.
void DiskStack::Stack() {
    // Each layer is optional and `below` follows the highest one so far. The map and the window
    // are built afresh, since what lies under them may have changed; top_ owns nothing and must be
    // set again after that.
    DiskLayer* below = Bottom();
    if (seamLayer_) below = seamLayer_.get();
    if (undo_) below = undo_.get();
    map_.reset();
    if (unreadable_) below = (map_ = std::make_unique<MapfileLayer>(*below, *unreadable_, mappedSectors_)).get();
    window_.reset();
    if (offset_ > 0) window_ = std::make_unique<OffsetWindow>(*below, offset_);
    top_ = window_ ? window_.get() : below;
}

int DiskStack::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    return writable_ ? top_->Write(lba, count, in) : EROFS;
}

BatchResult DiskStack::WriteBatch(const BatchSector* sectors, size_t count) {
    // An empty batch succeeds even on a stack that is not writable.
    if (count == 0) return {};
    return writable_ ? top_->WriteBatch(sectors, count) : BatchResult{0, EROFS};
}

// The order matters: the disk is reopened and locked before a journal is created, so a disk that
// cannot be written leaves no journal behind. A call on a writable stack changes nothing and
// returns the same journal path.
WriteOpening DiskStack::OpenForWriting(const UndoPlan& plan) {
    WriteOpening opening;
    if (writable_) {
        opening.access = WriteAccess::Granted;
    } else if (container_) {
        opening.access = WriteAccess::Refused;
        opening.reason = Failed(StorageFailure::ContainerReadOnly, path_);
        opening.reason.format = format_;
    } else if (!raw_ || !raw_->OpenForWriting(opening.reason)) {
        opening.access = WriteAccess::Denied;
    } else if (plan.enabled && !CreateJournal(plan, opening.reason)) {
        opening.access = WriteAccess::Refused;
        opening.reason.failure = StorageFailure::JournalUncreated;
        // CreateJournal left the journal's path in the reason; it is saved in `other` before the
        // disk's path takes its place.
        opening.reason.other = opening.reason.path;
        opening.reason.path = path_;
    } else {
        const WriteSeam& seam = ProcessWriteSeam();
        DiskLayer* written = raw_.get();
        // The seam's layer goes directly over the raw disk, so that the undo layer writes through
        // it.
        if (seam.disk) written = (seamLayer_ = seam.disk(*raw_)).get();
        if (journal_) undo_ = std::make_unique<UndoLayer>(*written, *journal_);
        writable_ = true;
        Stack();
        opening.access = WriteAccess::Granted;
    }
    if (journal_) opening.journalPath = journal_->Path();
    return opening;
}

// journal_ is set only on success, so a failed attempt leaves no half-made journal for
// OpenForWriting to wrap. A path from the plan is tried once and never renamed.
bool DiskStack::CreateJournal(const UndoPlan& plan, StorageError& error) {
    auto journal = std::make_unique<UndoJournal>();
    const JournalFileWrap& wrap = ProcessWriteSeam().journal;
    bool made = false;
    if (!plan.path.empty()) {
        made = journal->Create(plan.path, raw_->SectorCount(), error, wrap);
    } else {
        for (int attempt = 0; !made && attempt < 100; ++attempt) {
            made = journal->Create(DefaultJournalName(path_, attempt), raw_->SectorCount(), error, wrap);
            // Only a name already taken is worth another number; a different error ends the loop
            // at once and stays in `error`.
            if (!made && error.errnum != EEXIST) break;
        }
    }
    if (made) journal_ = std::move(journal);
    return made;
}

}  // namespace host
