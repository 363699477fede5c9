// The examination of one given location and FAT size, and the repairs that follow it.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"
#include "base/command_words.h"

// Reads words 2 to 5 and, when there are six words, the repair word; ends the program.
// Only a repair word leads to a write.
[[noreturn]] void ExamineLocation(const CommandWords& words, int16_t wordCount, const DriveParams& params);
