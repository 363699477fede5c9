// The DOS and Windows answers of the virtual PC: int 21h 3306h (true DOS version) and
// 440Dh/084Bh (lock physical volume), int 2Fh 160Ah (Windows version). The version
// requests are unanswered by default, as on a system that is not DOS; the lock is always
// answered, since on the host it is the moment a repair opens its disk for writing (and
// creates its undo journal). A disk that cannot be written is a lock denied; the program
// is told each outcome through `onLock` and decides what follows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/pc/bios_disk_services.h"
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
    std::optional<WriteOpening> opening;  // of a BIOS disk of this PC
};

class DosServices {
public:
    DosServices(DosConfig config, BiosDiskServices& disks) : config_(config), disks_(disks) {}

    void HandleDos(platform::Registers& r);
    void HandleMultiplex(platform::Registers& r);

    const std::vector<LockRequest>& Locks() const { return locks_; }

    // Told every lock of a BIOS disk once the disk was opened for writing, or not.
    std::function<void(const BiosDisk& disk, const WriteOpening& opening)> onLock;

private:
    void LockPhysicalVolume(platform::Registers& r);

    DosConfig config_;
    BiosDiskServices& disks_;
    std::vector<LockRequest> locks_;
};

}  // namespace host
