// The storage stack of one disk of the virtual PC: at the bottom the raw file or block
// device, or a container read through its library; above it, once a repair writes, the
// undo layer; above them the sectors a ddrescue mapfile leaves unread; on top the offset
// window when the disk starts inside the file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/storage/container_format.h"
#include "host/storage/disk_image.h"
#include "host/storage/mapfile_layer.h"
#include "host/storage/offset_window.h"
#include "host/storage/undo_journal.h"
#include "host/storage/undo_layer.h"

namespace host {

// Where a repair's undo journal goes: none, a path given, or a new file in the
// current directory (`path` empty).
struct UndoPlan {
    bool enabled = false;
    std::string path;
};

enum class WriteAccess {
    Granted,  // writable from now on
    Denied,   // locked by another program or the system: the run goes on, writes fail
    Refused,  // a container, or no journal could be made: the run must stop unwritten
};

// The outcome of opening a disk for writing, in plain values.
struct WriteOpening {
    WriteAccess access = WriteAccess::Denied;
    StorageError reason;      // why not: locked by another program, no journal made, ...
    std::string journalPath;  // the undo journal made, when one was
};

class DiskStack : public DiskLayer {
public:
    // Opens `path` read-only: a container as its content says, a split raw set by its
    // first segment, otherwise the file itself; the disk starts `offset` sectors in.
    bool Open(const std::string& path, uint64_t offset, StorageError& error);
    // The same, the format given (--format) instead of detected.
    bool Open(const std::string& path, uint64_t offset, std::optional<ContainerFormat> format, StorageError& error);

    uint64_t SectorCount() const override { return top_ ? top_->SectorCount() : 0; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override { return top_ && top_->Read(lba, count, out); }
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;
    BatchResult WriteBatch(const BatchSector* sectors, size_t count) override;

    // The bytes of the file or the container's medium, before any offset: what a mapfile maps.
    uint64_t MediaBytes() const;
    // From now on the sectors `unreadable` of the file (before any offset) fail to read,
    // and the file is a disk of `sectors` sectors, as its mapfile says.
    void UseMapfile(std::vector<SectorRange> unreadable, uint64_t sectors);
    // The mapfile's layer; nullptr without one.
    const MapfileLayer* Map() const { return map_.get(); }

    // Makes the disk writable for a repair, with its undo journal where `plan` asks.
    WriteOpening OpenForWriting(const UndoPlan& plan);
    bool Writable() const { return writable_; }

    const std::string& Path() const { return path_; }
    ContainerFormat Format() const { return format_; }
    // The raw file, for its counters and read trace; nullptr for a container.
    DiskImage* Raw() { return raw_.get(); }
    const DiskImage* Raw() const { return raw_.get(); }
    const UndoJournal* Journal() const { return journal_.get(); }
    // Ends the undo journal with its end record: 0, or the errno (then Journal()->Failure()).
    int FinishJournal() { return journal_ ? journal_->Finish() : 0; }
    // Every file the stack holds open (a container's segments and extents included).
    const std::vector<std::string>& Files() const { return files_; }

private:
    // `segments`: those of a split raw set, as found by SplitRawSegments.
    bool OpenContainerLayer(const std::vector<std::string>& segments, StorageError& error);
    DiskLayer* Bottom();  // the raw file or the container
    bool CreateJournal(const UndoPlan& plan, StorageError& error);
    void Stack();

    std::string path_;
    ContainerFormat format_ = ContainerFormat::None;
    uint64_t offset_ = 0;
    std::unique_ptr<DiskImage> raw_;
    std::unique_ptr<DiskLayer> container_;
    std::vector<std::string> files_;
    std::unique_ptr<DiskLayer> seamLayer_;  // a test build's layer under the undo layer
    std::unique_ptr<UndoJournal> journal_;
    std::unique_ptr<UndoLayer> undo_;
    std::optional<std::vector<SectorRange>> unreadable_;  // from the mapfile, when there is one
    uint64_t mappedSectors_ = 0;
    std::unique_ptr<MapfileLayer> map_;
    std::unique_ptr<OffsetWindow> window_;
    DiskLayer* top_ = nullptr;
    bool writable_ = false;
};

}  // namespace host
