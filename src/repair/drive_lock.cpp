/*
 * Issues one interrupt through the platform and drops the registers that come back, so the caller
 * learns nothing of the outcome.
 */
#include "repair/drive_lock.h"

#include "base/interrupt_vectors.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t GENERIC_IOCTL = 0x440D;
constexpr uint16_t LOCK_PHYSICAL_VOLUME = 0x084B;  // category 08h, function 4Bh
constexpr uint16_t LOCK_LEVEL_1 = 0x0100;

}  // namespace

void LockPhysicalDrive(DriveCode driveCode) {
    platform::Registers r;
    r.ax = GENERIC_IOCTL;
    // Drive 80h gives BX 0180h.
    r.bx = static_cast<uint16_t>(static_cast<uint16_t>(driveCode) + LOCK_LEVEL_1);
    r.cx = LOCK_PHYSICAL_VOLUME;
    r.dx = 1;
    platform::Interrupt(DOS_SERVICES, r);
}
