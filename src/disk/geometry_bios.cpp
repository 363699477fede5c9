/*
 * Takes a BIOS disk's geometry from function 08h and, where function 41h finds the extensions,
 * lets function 48h raise the cylinder count but not lower it. Heads and sectors per track stay
 * those of function 08h. The same check sets params.biosExtensions, which selects the kind of
 * transfer later.
 */
#include "disk/geometry.h"

#include "base/interrupt_vectors.h"
#include "disk/geometry_paths.h"
#include "platform/platform.h"

namespace {

// Result of int 13h function 48h, as the Enhanced Disk Drive services define it.
struct __attribute__((packed)) EddParameters {
    uint16_t bufferSize;
    uint16_t informationFlags;
    int32_t cylinders;
    int32_t heads;
    int32_t sectorsPerTrack;
    int32_t totalSectorsLow;
    int32_t totalSectorsHigh;
    uint16_t bytesPerSector;
    uint32_t configurationPointer;
};
static_assert(sizeof(EddParameters) == 30, "the EDD parameter buffer is 30 bytes");

platform::Registers DiskCall(uint8_t function, DriveCode code) {
    platform::Registers r;
    r.ax = platform::Word(function, 0);
    r.dx = static_cast<uint16_t>(static_cast<uint8_t>(code));
    return r;
}

bool EddInstalled(DriveCode code) {
    platform::Registers r = DiskCall(0x41, code);
    r.bx = 0x55AA;
    platform::Interrupt(DISK_SERVICES, r);
    // The extensions answer by returning the signature in BX with its bytes swapped.
    return r.bx == 0xAA55;
}

void RaiseCylindersFromEdd(DriveCode code, Geometry& g) {
    EddParameters edd{};
    // The BIOS reads this size on entry, so it must be set before the call.
    edd.bufferSize = sizeof edd;
    const platform::FarPointer where = platform::ToFarPointer(&edd);
    platform::Registers r = DiskCall(0x48, code);
    r.ds = where.segment;
    r.si = where.offset;
    platform::Interrupt(DISK_SERVICES, r);

    // Cylinder counts compare only over equal heads and sectors. If the call fills nothing in, the
    // zeroed fields raise nothing.
    if (g.cylinders < edd.cylinders && edd.heads == g.heads && edd.sectorsPerTrack == g.sectorsPerTrack)
        g.cylinders = edd.cylinders;
    const int32_t perCylinder = g.heads * g.sectorsPerTrack;
    if (edd.totalSectorsLow > 0 && edd.totalSectorsHigh == 0 && perCylinder != 0) {
        // Whole cylinders only: 20000000 sectors over 255 heads and 63 sectors give 1244, which
        // replaces a count of 1024.
        const int32_t c = edd.totalSectorsLow / perCylinder;
        if (g.cylinders < c) g.cylinders = c;
    }
}

}  // namespace

int16_t HighestBiosDriveCode() {
    platform::Registers r = DiskCall(0x08, FIRST_BIOS_DRIVE);
    platform::Interrupt(DISK_SERVICES, r);
    if (platform::CarrySet(r)) return 0;
    return static_cast<int16_t>((platform::Low(r.dx) & 0x3F) + 127);
}

Geometry DetectBiosGeometry(DriveCode code, DriveParams& params) {
    params.biosExtensions = EddInstalled(code) ? FLAG_TRUE : FLAG_FALSE;

    platform::Registers r = DiskCall(0x08, code);
    platform::Interrupt(DISK_SERVICES, r);
    Geometry g;
    g.sectorsPerTrack = platform::Low(r.cx) & 0x3F;
    // DH holds the last head number, so 1 is added to get the count.
    g.heads = platform::High(r.dx) + 1;
    // CL bits 6 and 7 times 4 become cylinder bits 8 and 9; CX FFFFh gives 768 + 255 + 1 = 1024.
    g.cylinders = (platform::Low(r.cx) & 0xC0) * 4 + platform::High(r.cx) + 1;

    if (EddInstalled(code)) RaiseCylindersFromEdd(code, g);
    return g;
}
