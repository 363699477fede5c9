// The PC the core runs on under Linux: BIOS disk services over image files, DOS and
// Windows answers, I/O port devices, a timer, the environment, the command tail and
// standard output. One instance is current while the core runs.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/pc/bios_disk_services.h"
#include "host/pc/call_log.h"
#include "host/pc/clock.h"
#include "host/pc/dos_services.h"
#include "host/pc/far_memory.h"
#include "host/pc/notices.h"
#include "host/pc/port_device.h"
#include "host/pc/run_observer.h"

namespace host {

class VirtualPc {
public:
    explicit VirtualPc(DosConfig dos = {});

    BiosDiskServices& Bios() { return bios_; }
    DosServices& Dos() { return dos_; }
    FarMemory& Memory() { return memory_; }
    Notices& GetNotices() { return notices_; }
    CallLog& Log() { return log_; }
    const CallLog& Log() const { return log_; }

    void SetClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }
    Clock& GetClock() { return *clock_; }
    void AddPortDevice(std::unique_ptr<PortDevice> device) { ports_.push_back(std::move(device)); }

    std::map<std::string, std::string> environment;
    std::string commandTail;
    // What the host program hands the core, e.g. --deep; the transfer buffer is lent.
    platform::RunOptions runOptions;
    std::string output;  // everything written, kept when there is no `outputSink`
    std::function<void(const char*, size_t)> outputSink;  // where written bytes go instead
    RunObserver* observer = nullptr;  // told what the core notes; none by default

    // The machine side of the platform functions.
    void Interrupt(uint8_t vector, platform::Registers& r);
    uint8_t PortIn8(uint16_t port);
    void PortOut8(uint16_t port, uint8_t value);
    uint16_t PortIn16(uint16_t port);
    void Write(const char* bytes, size_t count);

    static VirtualPc* Current();
    static void SetCurrent(VirtualPc* pc);

private:
    PortDevice* DeviceFor(uint16_t port);
    void LogPort(LoggedCall::Kind kind, uint16_t port, uint16_t value);

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    FarMemory memory_;
    Notices notices_;
    BiosDiskServices bios_;
    DosServices dos_;
    CallLog log_;
    std::unique_ptr<Clock> clock_;
    std::vector<std::unique_ptr<PortDevice>> ports_;
    // Lent through runOptions, on a page boundary: the kernel copies into it directly.
    std::unique_ptr<uint8_t, Free> transferBuffer_;
};

}  // namespace host
