// The real-mode address space as the core's buffers appear in it: each buffer handed
// out through ToFarPointer gets a segment of its own, and a BIOS or DOS service turns
// a segment:offset back into the buffer. The buffer the platform lends the core for its
// long transfers lies from 9000:0000 on, on past the top of conventional memory as far
// as FFFF:FFFF reaches; a place in it maps to the segment of its paragraph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace host {

class FarMemory {
public:
    platform::FarPointer Map(const void* p);
    // Places the lent buffer of `bytes` (at most LENT_ROOM) at LENT_SEGMENT.
    void Lend(const void* p, uint32_t bytes);
    // The bytes of the lent buffer from `p` to its end; 0 when `p` lies outside it.
    uint32_t LentRoom(const void* p) const;

    static constexpr uint32_t LENT_SEGMENT = 0x9000;
    static constexpr uint32_t LENT_ROOM = 0x10FFF0 - LENT_SEGMENT * 16;
    // The host address of seg:off, or nullptr when it lies in no mapped buffer.
    uint8_t* Resolve(uint16_t segment, uint16_t offset) const;

private:
    static constexpr uint32_t FIRST_SEGMENT = 0x1000;
    static constexpr uint32_t SLOT_PARAGRAPHS = 0x200;  // 8 KiB of address space per buffer
    static constexpr size_t SLOT_COUNT = 64;
    static_assert(FIRST_SEGMENT + SLOT_COUNT * SLOT_PARAGRAPHS <= LENT_SEGMENT, "the slots end below the lent buffer");

    const uint8_t* lent_ = nullptr;
    uint32_t lentBytes_ = 0;

    std::vector<const void*> slots_;
    size_t next_ = 0;  // the slot a new buffer takes once all are used
};

}  // namespace host
