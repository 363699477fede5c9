#include "disk/geometry.h"

#include "disk/geometry_paths.h"

Geometry DetectGeometry(DriveCode code, DriveParams& params) {
    params = DriveParams{};
    const Geometry g = IsBiosDrive(code) ? DetectBiosGeometry(code, params) : DetectAtaGeometry(code, params);
    params.driveCode = code;
    params.cylinders = g.cylinders;
    params.heads = g.heads;
    params.sectorsPerTrack = g.sectorsPerTrack;
    return g;
}
