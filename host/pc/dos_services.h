// The DOS and Windows answers of the virtual PC: int 21h 3306h (true DOS version) and
// 440Dh/084Bh (lock physical volume), int 2Fh 160Ah (Windows version). The version
// requests are unanswered by default, as on a system that is not DOS; the lock is always
// answered, since on the host it is the moment a repair opens its disk for writing (and
// creates its undo journal); a disk that must not be written ends the run there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/bios_disk_services.h"
#include "host/pc/notices.h"
#include "platform/platform.h"

namespace host {

struct Version {
    uint8_t major = 0;
    uint8_t minor = 0;
};

struct DosConfig {
    std::optional<Version> dos;      // answered by 3306h
    std::optional<Version> windows;  // answered by 160Ah
    bool windowsNt = false;          // 3306h answers 5.50
};

struct LockRequest {
    uint16_t bx = 0;
    bool granted = false;
};

class DosServices {
public:
    DosServices(DosConfig config, BiosDiskServices& disks, Notices& notices)
        : config_(config), disks_(disks), notices_(notices) {}

    void HandleDos(platform::Registers& r);
    void HandleMultiplex(platform::Registers& r);

    const std::vector<LockRequest>& Locks() const { return locks_; }
    const std::string& LockError() const { return lockError_; }

private:
    void LockPhysicalVolume(platform::Registers& r);

    DosConfig config_;
    BiosDiskServices& disks_;
    Notices& notices_;
    std::vector<LockRequest> locks_;
    std::string lockError_;
};

}  // namespace host
