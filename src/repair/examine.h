// The examination of one given location and FAT size, and the repairs that follow it.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"
#include "driver/command_line.h"

// Reads words 2 to 6; ends the program.
[[noreturn]] void ExamineLocation(const CommandWords& words, int16_t wordCount, const DriveParams& params);
