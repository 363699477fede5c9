#include "host/storage/undo_layer.h"

#include <vector>

namespace host {

int UndoLayer::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    std::vector<BatchSector> sectors(count);
    for (uint32_t i = 0; i < count; ++i) sectors[i] = {lba + i, in + static_cast<size_t>(i) * SECTOR_BYTES};
    return WriteBatch(sectors.data(), count).error;
}

BatchResult UndoLayer::WriteBatch(const BatchSector* sectors, size_t count) {
    if (journal_.Failure() != 0) return {0, JOURNAL_STOPPED};
    // What each sector holds now; a sector that cannot be read is not written, nor any after it.
    std::vector<uint8_t> before(count * SECTOR_BYTES);
    size_t readable = 0;
    while (readable < count) {
        // The sectors from here on that follow each other on the disk, in one read.
        size_t end = readable + 1;
        while (end < count && sectors[end].lba == sectors[end - 1].lba + 1) ++end;
        if (!below_.Read(sectors[readable].lba, static_cast<uint32_t>(end - readable), &before[readable * SECTOR_BYTES])) {
            // Sector by sector, to write those before the one that cannot be read.
            while (readable < end && below_.Read(sectors[readable].lba, 1, &before[readable * SECTOR_BYTES])) ++readable;
            break;
        }
        readable = end;
    }
    std::vector<UndoJournal::SaveItem> items(readable);
    for (size_t i = 0; i < readable; ++i) items[i] = {sectors[i].lba, &before[i * SECTOR_BYTES], sectors[i].bytes};
    uint32_t first = 0;
    if (readable > 0 && journal_.SaveBatch(items.data(), readable, first) != 0) return {0, JOURNAL_STOPPED};
    BatchResult result = readable > 0 ? below_.WriteBatch(sectors, readable) : BatchResult{};
    // Each save gets its done mark: written, failed with the errno, or (after a failure)
    // not tried. A done mark that fails to land leaves its save in flight, which a
    // restore handles; the journal then takes no more saves.
    std::vector<uint64_t> lbas(readable);
    std::vector<int> results(readable, 0);
    for (size_t i = 0; i < readable; ++i) {
        lbas[i] = sectors[i].lba;
        if (result.error != 0 && (i >= result.written || result.written == readable))
            results[i] = i == result.written || result.written == readable ? result.error : JOURNAL_STOPPED;
    }
    if (readable > 0) (void)journal_.DoneBatch(first, lbas.data(), results.data(), readable);
    if (result.error == 0 && readable < count) result = {readable, EIO};
    return result;
}

}  // namespace host
