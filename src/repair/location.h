// The location and FAT size that words 2 to 5 name, and the tests that they fit the disk.
#pragma once

#include "disk/drive_params.h"
#include "base/command_words.h"
#include "base/decimal_text.h"

// Each word read by the text-to-number rule. A value beyond 32 bits stays saturated, so
// that the test it would fail refuses it; none is narrowed before its test.
struct LocationWords {
    DecimalValue cylinder;
    DecimalValue head;
    DecimalValue sector;
    DecimalValue fatSize;
};

LocationWords ReadLocationWords(const CommandWords& words);

// Prints one line for each of cylinder, head and sector outside the disk, in that order;
// true when all three fit.
bool LocationInRange(const LocationWords& location, const DriveParams& params);

// Both copies end before the last sector of the disk, computed without overflow. A
// negative size, or one that did not fit in 32 bits, does not fit.
bool FatSizeFits(Lba fat1Start, const DecimalValue& fatSize, const DriveParams& params);

// The first sector of copy 1; the location must be in range.
Lba LocationStart(const LocationWords& location, const DriveParams& params);
