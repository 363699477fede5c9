// The two halves of DetectGeometry: each returns the three results and sets the access
// fields of its own kind in the record.
#pragma once

#include "disk/geometry.h"

Geometry DetectBiosGeometry(DriveCode code, DriveParams& params);
Geometry DetectAtaGeometry(DriveCode code, DriveParams& params);
