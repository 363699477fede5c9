/*
 * Translates between host pointers and real-mode addresses in both directions. Map gives a pointer
 * inside the lent buffer the address of its paragraph, and any other pointer the start of a slot,
 * found again when the same pointer returns. Resolve goes back by linear address, using the same
 * layout and slots.
 */
#include "host/pc/far_memory.h"

namespace host {

void FarMemory::Lend(const void* p, uint32_t bytes) {
    lent_ = static_cast<const uint8_t*>(p);
    lentBytes_ = bytes <= LENT_ROOM ? bytes : LENT_ROOM;
}

uint32_t FarMemory::LentRoom(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (lent_ == nullptr || b < lent_ || b >= lent_ + lentBytes_) return 0;
    return static_cast<uint32_t>(lent_ + lentBytes_ - b);
}

platform::FarPointer FarMemory::Map(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Byte 520 of the lent buffer becomes 9020:0008.
    if (lent_ != nullptr && b >= lent_ && b < lent_ + lentBytes_)
        return {static_cast<uint16_t>(LENT_SEGMENT + (b - lent_) / 16), static_cast<uint16_t>((b - lent_) % 16)};
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot] != p) ++slot;
    if (slot == slots_.size()) {
        if (slots_.size() < SLOT_COUNT) {
            slots_.push_back(p);
        } else {
            // With all 64 slots taken they are reused in turn, so a far pointer handed out earlier
            // for this slot now resolves to the new buffer.
            slot = next_;
            slots_[slot] = p;
            next_ = (next_ + 1) % SLOT_COUNT;
        }
    }
    return {static_cast<uint16_t>(FIRST_SEGMENT + slot * SLOT_PARAGRAPHS), 0};
}

uint8_t* FarMemory::Resolve(uint16_t segment, uint16_t offset) const {
    // Pairs that name the same linear address resolve alike: 1200:0010 and 1201:0000 both give
    // byte 16 of slot 1.
    const uint32_t linear = segment * 16u + offset;
    const uint32_t base = FIRST_SEGMENT * 16u;
    if (linear >= LENT_SEGMENT * 16u && linear - LENT_SEGMENT * 16u < lentBytes_)
        return const_cast<uint8_t*>(lent_) + (linear - LENT_SEGMENT * 16u);
    if (linear < base) return nullptr;
    const size_t slot = (linear - base) / (SLOT_PARAGRAPHS * 16u);
    if (slot >= slots_.size()) return nullptr;
    const uint32_t within = (linear - base) % (SLOT_PARAGRAPHS * 16u);
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(slots_[slot])) + within;
}

}  // namespace host
