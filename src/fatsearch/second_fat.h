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
// Called with each pair of a comparison after its two reads, the sectors in fatRun's buffers.
using PairVisitor = void (*)(const PairRead& read);

// Compares the FAT in fatRun (fat1Start, fat2Start, fatSize) pair by pair and sets its
// three pair counts; `visit`, when given, sees every pair as it is read.
void CompareFatPair(const DriveParams& params, PairVisitor visit = nullptr);

// Which rows the examination of a candidate prints: the deep scan leaves out the
// not-found rows that random data would otherwise fill the table with.
enum class CandidateRows { All, FoundOnly };

// Search, compare and print the candidate's row; true when a second copy was found.
bool ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                         CandidateRows rows);
