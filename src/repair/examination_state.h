// What the examination of one location leaves for the repair that may follow it,
// beside the FAT's place, size and pair counts in fatRun.
#pragma once

#include <stdint.h>

struct ExaminationState {
    int32_t looksLikeFat1Count;
    int32_t looksLikeFat2Count;
    int32_t notGoodCount;  // pairs not good: the progress base of TWINFIX
    bool fat2SignatureOk;  // the first sector of copy 2 was read and opens with the FAT signature
};

extern ExaminationState examination;

void ResetExaminationState();
