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

class VirtualClock : public Clock {
public:
    uint32_t Ticks() override { return ticks_; }
    void Advance(uint32_t ticks) { ticks_ += ticks; }

private:
    uint32_t ticks_ = 0;
};

}  // namespace host
