#include "host/storage/disk_stack.h"

#include <climits>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/bytes/number_text.h"
#include "host/bytes/utf8.h"
#include "host/storage/container_image.h"
#include "host/storage/split_raw.h"
#include "host/storage/write_seam.h"

namespace host {

namespace {

// The file's first bytes and its last 512, for the container probe.
ContainerFormat Probe(DiskImage& raw) {
    const uint64_t size = raw.ByteSize();
    std::vector<uint8_t> head(size < CONTAINER_HEAD_BYTES ? size : CONTAINER_HEAD_BYTES);
    std::vector<uint8_t> tail(size < CONTAINER_HEAD_BYTES + CONTAINER_TAIL_BYTES ? 0 : CONTAINER_TAIL_BYTES);
    if (!raw.ReadBytes(0, head.size(), head.data())) head.clear();
    if (!raw.ReadBytes(size - tail.size(), tail.size(), tail.data())) tail.clear();
    return DetectContainer(head.data(), head.size(), tail.data(), tail.size());
}

// The disk's file name cut to at most `room` bytes, at a character's first byte.
std::string ShortName(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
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
    if (attempt > 0) std::snprintf(number, sizeof number, "-%d", attempt + 1);
    const std::string tail = std::string("-") + stamp + number + ".qvu";
    const std::string head = "quorvan-undo-";
    const std::string disk = std::filesystem::path(diskPath).filename().string();
    const std::string name = head + ShortName(disk, NAME_MAX - head.size() - tail.size()) + tail;
    return std::filesystem::absolute(name).string();  // named in full on standard error
}

}  // namespace

std::string ConversionHint(ContainerFormat format, const std::string& path) {
    switch (format) {
        case ContainerFormat::Ewf: return "ewfexport -f raw -t IMAGE " + path + " (ewf-tools)";
        case ContainerFormat::SplitRaw: return "cat " + path.substr(0, path.size() - 4) + ".0?? > IMAGE";
        default: return "qemu-img convert -O raw " + path + " IMAGE";
    }
}

bool DiskStack::Open(const std::string& path, uint64_t offset, std::string& error) {
    return Open(path, offset, std::nullopt, error);
}

bool DiskStack::Open(const std::string& path, uint64_t offset, std::optional<ContainerFormat> format,
                     std::string& error) {
    *this = DiskStack{};
    path_ = path;
    offset_ = offset;
    raw_ = std::make_unique<DiskImage>();
    if (!raw_->Open(path, error)) return false;
    files_ = {path};
    format_ = format.value_or(Probe(*raw_));
    const bool split = format ? *format == ContainerFormat::SplitRaw : format_ == ContainerFormat::None;
    const std::vector<std::string> segments = split ? SplitRawSegments(path) : std::vector<std::string>{};
    if (!segments.empty()) format_ = ContainerFormat::SplitRaw;
    if (format_ == ContainerFormat::SplitRaw && segments.empty())
        return error = path + ": --format split names the first segment of a split raw set (NAME.001)", false;
    if (format_ != ContainerFormat::None && !OpenContainerLayer(segments, error)) {
        if (!format && format_ != ContainerFormat::SplitRaw) error += " (a raw disk that only begins like one: --format raw)";
        return false;
    }
    Stack();
    const uint64_t sectors = Bottom()->SectorCount();
    if (sectors == 0) {
        error = path + ": " + Grouped(raw_ ? raw_->ByteSize() : 0) + " bytes, not one whole 512-byte sector";
        return false;
    }
    if (offset >= sectors) {
        error = path + ": --offset " + std::to_string(offset) + " lies at or beyond its end (" +
                Counted(sectors, "sector", "sectors") + ")";
        return false;
    }
    return true;
}

bool DiskStack::OpenContainerLayer(const std::vector<std::string>& segments, std::string& error) {
    std::string reason;
    if (format_ == ContainerFormat::SplitRaw) {
        files_ = segments;
        container_ = OpenSplitRaw(segments, reason);
    } else {
        container_ = OpenContainer(format_, path_, reason, files_);
    }
    if (!container_) {
        const std::string what = reason.empty() ? ", a format that quorvan does not read"
                                                : " that cannot be opened (" + reason + ")";
        error = path_ + ": " + ContainerInWords(format_) + what +
                "; convert it to a raw image: " + ConversionHint(format_, path_);
        return false;
    }
    raw_.reset();  // the library reads the file itself
    return true;
}

DiskLayer* DiskStack::Bottom() { return container_ ? container_.get() : static_cast<DiskLayer*>(raw_.get()); }

uint64_t DiskStack::MediaBytes() const {
    if (raw_) return raw_->ByteSize();
    return container_ ? container_->SectorCount() * SECTOR_BYTES : 0;
}

void DiskStack::UseMapfile(std::vector<SectorRange> unreadable, uint64_t sectors) {
    unreadable_ = std::move(unreadable);
    mappedSectors_ = sectors;
    Stack();
}

// Bottom to top: raw or container, the undo layer once writing (it saves the file's own
// bytes), the mapfile's unread sectors, the offset window.
void DiskStack::Stack() {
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
    if (count == 0) return {};
    return writable_ ? top_->WriteBatch(sectors, count) : BatchResult{0, EROFS};
}

WriteOpening DiskStack::OpenForWriting(const UndoPlan& plan) {
    WriteOpening opening;
    if (writable_) {
        opening.access = WriteAccess::Granted;
    } else if (container_) {
        opening.access = WriteAccess::Refused;
        opening.reason = path_ + ": " + ContainerInWords(format_) + " is read only";
    } else if (!raw_ || !raw_->OpenForWriting(opening.reason)) {
        opening.access = WriteAccess::Denied;
    } else if (plan.enabled && !CreateJournal(plan, opening.reason)) {
        opening.access = WriteAccess::Refused;
        opening.reason = "cannot create the undo journal " + opening.reason;
    } else {
        const WriteSeam& seam = ProcessWriteSeam();
        DiskLayer* written = raw_.get();
        if (seam.disk) written = (seamLayer_ = seam.disk(*raw_)).get();
        if (journal_) undo_ = std::make_unique<UndoLayer>(*written, *journal_);
        writable_ = true;
        Stack();
        opening.access = WriteAccess::Granted;
    }
    if (journal_) opening.journalPath = journal_->Path();
    return opening;
}

bool DiskStack::CreateJournal(const UndoPlan& plan, std::string& error) {
    auto journal = std::make_unique<UndoJournal>();
    const JournalFileWrap& wrap = ProcessWriteSeam().journal;
    bool made = false;
    if (!plan.path.empty()) {
        made = journal->Create(plan.path, raw_->SectorCount(), error, wrap);
    } else {
        for (int attempt = 0; !made && attempt < 100; ++attempt) {
            made = journal->Create(DefaultJournalName(path_, attempt), raw_->SectorCount(), error, wrap);
            if (!made && errno != EEXIST) break;
        }
    }
    if (made) journal_ = std::move(journal);
    return made;
}

}  // namespace host
