// What the core asked of the machine, in order: interrupts with their registers before
// and after, and port accesses with their values.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace host {

struct LoggedCall {
    enum class Kind { Interrupt, PortIn8, PortOut8, PortIn16 };
    Kind kind = Kind::Interrupt;
    uint8_t vector = 0;
    platform::Registers before;
    platform::Registers after;
    std::vector<uint8_t> request;  // the block at DS:SI of int 13h 42h, 43h and 48h, as passed in
    uint16_t port = 0;
    uint16_t value = 0;
};

struct CallLog {
    bool enabled = false;
    std::vector<LoggedCall> calls;
    uint64_t interruptCount = 0;  // counted also while the log is disabled
    uint64_t diskInterruptCount = 0;
};

}  // namespace host
