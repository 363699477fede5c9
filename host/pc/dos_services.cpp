#include "host/pc/dos_services.h"

#include "host/pc/program_exit.h"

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

// BL the BIOS drive number, BH the lock level: the disk is opened for writing now. A
// disk that must stay unwritten (a container, no undo journal) ends the run, exit code 1.
void DosServices::LockPhysicalVolume(Registers& r) {
    const uint8_t drive = platform::Low(r.bx);
    LockRequest request{r.bx, false};
    auto& disks = disks_.Disks();
    if (drive >= 0x80 && drive - 0x80u < disks.size()) {
        BiosDisk& disk = disks[drive - 0x80u];
        std::string message;
        const WriteAccess access = disk.storage.OpenForWriting(disk.undo, message);
        if (access == WriteAccess::Refused) {
            notices_.Say(message);
            throw ProgramExit{1};
        }
        request.granted = access == WriteAccess::Granted;
        if (!request.granted) lockError_ = message;
        if (request.granted && !message.empty())
            notices_.Say("undo journal " + message + " (undo with: quorvan --restore " + message + " --disk " +
                         disk.storage.Path() + ")");
    }
    locks_.push_back(request);
    platform::SetCarry(r, !request.granted);
    if (!request.granted) r.ax = 0x0005;  // access denied
}

}  // namespace host
