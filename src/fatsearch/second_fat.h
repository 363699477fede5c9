// The second copy of a FAT found by content, and the comparison of the two copies.
#pragma once

#include <stdint.h>

#include "disk/sector_io.h"

constexpr int32_t SECOND_FAT_WINDOW = 17000;
constexpr int32_t FULL_WINDOW_ROOM = 35000;

struct SecondFatSearch {
    bool found = false;
    Lba fat2Start = 0;
};

SecondFatSearch SearchSecondFat(Lba candidate, const SectorBuffer& candidateSector,
                                const DriveParams& params, Lba lastLba);
// Sets fatSize and the three pair counts of the run state.
void CompareFatPair(Lba fat1Start, Lba fat2Start, const DriveParams& params);
// Which rows the examination of a candidate prints: the deep scan leaves out the
// not-found rows that random data would otherwise fill the table with.
enum class CandidateRows { All, FoundOnly };

// Search, compare and print the candidate's row; true when a second copy was found.
bool ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                         CandidateRows rows);
