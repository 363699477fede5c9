#include "host/storage/disk_stack.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/storage/container_image.h"
#include "host/storage/split_raw.h"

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

// quorvan-undo-NAME-YYYYMMDD-HHMMSS.qvu in the current directory, as an absolute path.
std::string DefaultJournalName(const std::string& diskPath, int attempt) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char number[16] = "";
    if (attempt > 0) std::snprintf(number, sizeof number, "-%d", attempt + 1);
    const std::string name = std::string("quorvan-undo-") + std::filesystem::path(diskPath).filename().string() +
                             '-' + stamp + number + ".qvu";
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
    *this = DiskStack{};
    path_ = path;
    offset_ = offset;
    raw_ = std::make_unique<DiskImage>();
    if (!raw_->Open(path, error)) return false;
    format_ = Probe(*raw_);
    const std::vector<std::string> segments =
        format_ == ContainerFormat::None ? SplitRawSegments(path) : std::vector<std::string>{};
    if (!segments.empty()) format_ = ContainerFormat::SplitRaw;
    if (format_ != ContainerFormat::None && !OpenContainerLayer(segments, error)) return false;
    Stack();
    const uint64_t sectors = Bottom()->SectorCount();
    if (sectors == 0) {
        error = path + ": " + std::to_string(raw_ ? raw_->ByteSize() : 0) + " bytes, not one whole 512-byte sector";
        return false;
    }
    if (offset >= sectors) {
        error = path + ": --offset " + std::to_string(offset) + " lies at or beyond its end (" +
                std::to_string(sectors) + " sectors)";
        return false;
    }
    return true;
}

bool DiskStack::OpenContainerLayer(const std::vector<std::string>& segments, std::string& error) {
    std::string reason;
    container_ = format_ == ContainerFormat::SplitRaw ? OpenSplitRaw(segments, reason)
                                                      : OpenContainer(format_, path_, reason);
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

// Bottom to top: raw or container, the undo layer once writing, the offset window.
void DiskStack::Stack() {
    DiskLayer* below = Bottom();
    if (undo_) below = undo_.get();
    window_.reset();
    if (offset_ > 0) window_ = std::make_unique<OffsetWindow>(*below, offset_);
    top_ = window_ ? window_.get() : below;
}

int DiskStack::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    return writable_ ? top_->Write(lba, count, in) : EROFS;
}

WriteAccess DiskStack::OpenForWriting(const UndoPlan& plan, std::string& message) {
    if (writable_) return WriteAccess::Granted;
    if (container_) {
        message = path_ + ": " + ContainerInWords(format_) +
                  " is read only, so nothing was repaired; convert it to raw first: " +
                  ConversionHint(format_, path_);
        return WriteAccess::Refused;
    }
    if (!raw_ || !raw_->OpenForWriting(message)) return WriteAccess::Denied;
    if (plan.enabled && !CreateJournal(plan, message)) {
        message = "cannot create the undo journal " + message +
                  "; nothing was written (--undo FILE puts it elsewhere, --no-undo writes without one)";
        return WriteAccess::Refused;
    }
    if (journal_) undo_ = std::make_unique<UndoLayer>(*raw_, *journal_);
    Stack();
    writable_ = true;
    message = journal_ ? journal_->Path() : "";
    return WriteAccess::Granted;
}

bool DiskStack::CreateJournal(const UndoPlan& plan, std::string& error) {
    auto journal = std::make_unique<UndoJournal>();
    bool made = false;
    if (!plan.path.empty()) {
        made = journal->Create(plan.path, raw_->SectorCount(), error);
    } else {
        for (int attempt = 0; !made && attempt < 100; ++attempt) {
            made = journal->Create(DefaultJournalName(path_, attempt), raw_->SectorCount(), error);
            if (!made && errno != EEXIST) break;
        }
    }
    if (made) journal_ = std::move(journal);
    return made;
}

}  // namespace host
