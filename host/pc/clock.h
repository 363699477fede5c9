// The system timer as the virtual PC shows it: real time for the program, a virtual
// clock that tests move by hand.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Ticks() = 0;  // 18.2 per second, as at 0040:006Ch
};

class RealClock : public Clock {
public:
    uint32_t Ticks() override {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        return static_cast<uint32_t>(ms * 182 / 10000);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Stands still unless moved, or moves on one tick after every `readsPerTick` reads, so
// that a loop polling the timer sees time pass without real time passing.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint32_t start = 0, uint32_t readsPerTick = 0) : ticks_(start), readsPerTick_(readsPerTick) {}
    uint32_t Ticks() override {
        const uint32_t now = ticks_;
        if (readsPerTick_ != 0 && ++reads_ == readsPerTick_) {
            reads_ = 0;
            ++ticks_;
        }
        return now;
    }
    void Advance(uint32_t ticks) { ticks_ += ticks; }
    void Set(uint32_t ticks) { ticks_ = ticks; }

private:
    uint32_t ticks_;
    uint32_t readsPerTick_;
    uint32_t reads_ = 0;
};

}  // namespace host
