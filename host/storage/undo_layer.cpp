#include "host/storage/undo_layer.h"

#include <array>
#include <cerrno>

#include "host/storage/test_hook.h"

namespace host {

int UndoLayer::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    for (uint32_t i = 0; i < count; ++i)
        if (const int failed = WriteOne(lba + i, in + static_cast<size_t>(i) * SECTOR_BYTES)) return failed;
    return 0;
}

int UndoLayer::WriteOne(uint64_t lba, const uint8_t* in) {
    std::array<uint8_t, SECTOR_BYTES> before{};
    if (!below_.Read(lba, 1, before.data())) return EIO;
    uint32_t sequence = 0;
    if (const int failed = journal_.Save(lba, before.data(), in, sequence)) return failed;
    PassHookPoint(HookPoint::KillSaved, sequence);
    const int result = below_.Write(lba, 1, in);
    PassHookPoint(HookPoint::KillWritten, sequence);
    // A done mark that fails to land leaves the save in flight, which a restore handles.
    (void)journal_.Done(sequence, lba, result);
    PassHookPoint(HookPoint::KillDone, sequence);
    return result;
}

}  // namespace host
