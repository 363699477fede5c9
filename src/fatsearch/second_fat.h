// The second copy of a FAT found by content, and the comparison of the two copies.
#pragma once

#include <stdint.h>

#include "disk/geometry.h"
#include "disk/sector_io.h"
#include "fatsearch/pair_reads.h"

constexpr int32_t SECOND_FAT_WINDOW = 17000;

struct SecondFatSearch {
    bool found = false;
    Lba fat2Start = 0;
};

SecondFatSearch SearchSecondFat(Lba candidate, const SectorBuffer& candidateSector,
                                const DriveParams& params, Lba lastLba);
// The first sector equal to the candidate among the `searchWindow` sectors after it.
SecondFatSearch SearchSecondFatWithin(Lba candidate, const SectorBuffer& candidateSector,
                                      const DriveParams& params, int32_t searchWindow);
// Called with each pair of a comparison after its two reads, the sectors in fatRun's buffers.
using PairVisitor = void (*)(const PairRead& read);

// Compares the FAT in fatRun (fat1Start, fat2Start, fatSize) pair by pair and sets its
// three pair counts; `visit`, when given, sees every pair as it is read.
void CompareFatPair(const DriveParams& params, PairVisitor visit = nullptr);

// Search, compare and print the candidate's row, found or not found.
void ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params);
