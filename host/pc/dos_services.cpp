#include "host/pc/dos_services.h"

namespace host {

using platform::Registers;

void DosServices::HandleDos(Registers& r) {
    if (r.ax == 0x3306 && config_.windowsNt) {
        r.bx = 0x3205;
        r.ax = 0x3300;
        return;
    }
    if (r.ax == 0x3306 && config_.dos) {
        r.bx = platform::Word(config_.dos->minor, config_.dos->major);
        r.ax = 0x3300;
        return;
    }
    if (r.ax == 0x440D && r.cx == 0x084B) return LockPhysicalVolume(r);
}

void DosServices::HandleMultiplex(Registers& r) {
    if (r.ax == 0x160A && config_.windows) {
        r.ax = 0;
        r.bx = platform::Word(config_.windows->major, config_.windows->minor);
        r.cx = 3;  // enhanced mode
    }
}

// BL the BIOS drive number, BH the lock level: the disk is opened for writing now, and
// the lock granted only when it could be.
void DosServices::LockPhysicalVolume(Registers& r) {
    const uint8_t drive = platform::Low(r.bx);
    LockRequest request{r.bx, false, std::nullopt};
    auto& disks = disks_.Disks();
    if (drive >= 0x80 && drive - 0x80u < disks.size()) {
        BiosDisk& disk = disks[drive - 0x80u];
        request.opening = disk.storage.OpenForWriting(disk.undo);
        request.granted = request.opening->access == WriteAccess::Granted;
        if (onLock) onLock(disk, *request.opening);
    }
    locks_.push_back(request);
    platform::SetCarry(r, !request.granted);
    if (!request.granted) r.ax = 0x0005;  // access denied
}

}  // namespace host
