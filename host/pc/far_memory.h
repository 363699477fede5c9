// The real-mode address space as the core's buffers appear in it: each buffer handed
// out through ToFarPointer gets a segment of its own, and a BIOS or DOS service turns
// a segment:offset back into the buffer. A buffer the platform lends the core (up to
// 64 KiB, for long transfers) lies at 9000:0000, the top of conventional memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace host {

class FarMemory {
public:
    platform::FarPointer Map(const void* p);
    // Places the lent buffer of `bytes` (at most 64 KiB) at LENT_SEGMENT.
    void Lend(const void* p, uint32_t bytes);
    // The host address of seg:off, or nullptr when it lies in no mapped buffer.
    uint8_t* Resolve(uint16_t segment, uint16_t offset) const;

private:
    static constexpr uint32_t FIRST_SEGMENT = 0x1000;
    static constexpr uint32_t SLOT_PARAGRAPHS = 0x200;  // 8 KiB of address space per buffer
    static constexpr size_t SLOT_COUNT = 64;
    static constexpr uint32_t LENT_SEGMENT = FIRST_SEGMENT + SLOT_COUNT * SLOT_PARAGRAPHS;  // 9000h

    const uint8_t* lent_ = nullptr;
    uint32_t lentBytes_ = 0;

    std::vector<const void*> slots_;
    size_t next_ = 0;  // the slot a new buffer takes once all are used
};

}  // namespace host
