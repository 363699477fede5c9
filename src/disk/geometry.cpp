#include "disk/geometry.h"

#include "disk/geometry_paths.h"

namespace {

// Only the part of a disk whose sectors stay countable in 32 bits is examined.
void ClampToSupportedSize(Geometry& g) {
    const int32_t limit = MAX_SUPPORTED_SECTORS / g.heads / g.sectorsPerTrack;  // no product to overflow
    if (g.cylinders <= limit) return;
    g.cylinders = limit;
    g.cutTo32Bits = true;
}

}  // namespace

Geometry DetectGeometry(DriveCode code, DriveParams& params) {
    params = DriveParams{};
    Geometry g = IsBiosDrive(code) ? DetectBiosGeometry(code, params) : DetectAtaGeometry(code, params);
    if (g.heads < 1 || g.sectorsPerTrack < 1)
        g.cylinders = -1;  // no sector can be addressed: refused as a device that is not there
    else
        ClampToSupportedSize(g);
    params.driveCode = code;
    params.cylinders = g.cylinders;
    params.heads = g.heads;
    params.sectorsPerTrack = g.sectorsPerTrack;
    return g;
}
