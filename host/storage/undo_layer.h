// The undo layer: every sector written through it is first saved in the undo journal,
// durably, then written, then marked done. A batch is saved with one sync, written with
// one sync below, and marked done without one.
#pragma once

#include <cerrno>

#include "host/storage/disk_layer.h"
#include "host/storage/undo_journal.h"

namespace host {

// The errno of a write not made because the journal could take no more records; the
// journal's Failure() says why.
constexpr int JOURNAL_STOPPED = ECANCELED;

class UndoLayer : public DiskLayer {
public:
    UndoLayer(DiskLayer& below, UndoJournal& journal) : below_(below), journal_(journal) {}

    uint64_t SectorCount() const override { return below_.SectorCount(); }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override { return below_.Read(lba, count, out); }
    // A sector whose contents cannot be read or saved is not written; once the journal
    // has failed, no sector is.
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;
    BatchResult WriteBatch(const BatchSector* sectors, size_t count) override;

    DiskLayer& below_;
    UndoJournal& journal_;
};

}  // namespace host
