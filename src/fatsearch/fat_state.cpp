#include "fatsearch/fat_state.h"

#include "driver/bytes.h"

FatRunState fatRun;

void ResetFatRunState() {
    FillBytes(&fatRun, 0, sizeof fatRun);
    FillBytes(fatRun.candidateSector.bytes, ' ', SECTOR_SIZE);
}
