#include "host/storage/undo_layer.h"

#include <array>

namespace host {

int UndoLayer::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    for (uint32_t i = 0; i < count; ++i)
        if (const int failed = WriteOne(lba + i, in + static_cast<size_t>(i) * SECTOR_BYTES)) return failed;
    return 0;
}

int UndoLayer::WriteOne(uint64_t lba, const uint8_t* in) {
    if (journal_.Failure() != 0) return JOURNAL_STOPPED;
    std::array<uint8_t, SECTOR_BYTES> before{};
    if (!below_.Read(lba, 1, before.data())) return EIO;
    uint32_t sequence = 0;
    if (journal_.Save(lba, before.data(), in, sequence) != 0) return JOURNAL_STOPPED;
    const int result = below_.Write(lba, 1, in);
    // A done mark that fails to land leaves the save in flight, which a restore handles;
    // the journal then takes no more saves, so this is the last sector written.
    (void)journal_.Done(sequence, lba, result);
    return result;
}

}  // namespace host
