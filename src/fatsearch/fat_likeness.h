// Whether two equal runs of sectors that the deep scan paired are a FAT: entries that a
// FAT of their length can hold, and most sectors of FAT shape.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// Pairs whose entries are tested, from the first.
constexpr int32_t FIRST_SECTORS_TESTED = 8;

enum class FatVerdict : uint8_t { Fat, InvalidEntries, NotFatShaped };

// Judges the pair in fatRun (fat1Start, fat2Start, fatSize) whose sector 0 holds `media`.
// Every FAT type whose longest copy, padded to whole clusters, the size allows, and that
// can have the media byte, is a hypothesis; the entries of the first pairs drop those they
// do not fit, and so does a pair of a type's padding that is not blank. A pair speaks through its sectors that were read and are not fdisk's
// filler, and passes a test when one of them does. With a type left the copies are
// compared (the counts in fatRun, 0 otherwise), and more than half the pairs must have
// the shape: the FAT-shape test of the examination, or for FAT12, which it lacks, valid
// entries.
FatVerdict JudgeFatPair(uint8_t media, const DriveParams& params);
