// The whole-disk scan for first FATs at fixed candidate positions of every cylinder.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

constexpr int32_t CANDIDATE_ROOM = 3000;

// Scans every cylinder, prints the rows and closing lines; ends the program with exit code 0.
[[noreturn]] void ScanDiskForFats(const DriveParams& params);
