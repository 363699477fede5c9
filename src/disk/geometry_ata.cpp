#include "disk/ata_disk.h"
#include "disk/geometry_paths.h"

Geometry DetectAtaGeometry(DriveCode code, DriveParams&) {
    IdentifyBlock block;
    Geometry g;
    if (AtaIdentify(code, block) == FLAG_FALSE) g.cylinders = -1;
    return g;
}
