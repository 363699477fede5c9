/*
 * Decides when TWINFIX has passed another ten percent and prints the steps on one open line.
 */
#include "repair/percent_done.h"

#include "base/text_output.h"

bool ProgressStepDue(int32_t repairedCount, int32_t notGoodCount, int32_t percentShown) {
    if (notGoodCount <= PROGRESS_THRESHOLD) return false;
    // Widening 32 × 32 products: neither side can overflow 64 bits.
    return static_cast<int64_t>(repairedCount) * 100 >
           static_cast<int64_t>(percentShown + PROGRESS_STEP) * static_cast<int64_t>(notGoodCount);
}

void AdvanceProgress(int32_t repairedCount, int32_t notGoodCount, int32_t& percentShown) {
    if (!ProgressStepDue(repairedCount, notGoodCount, percentShown)) return;
    if (percentShown == 0) PrintText("Percent done: ");
    percentShown += PROGRESS_STEP;
    PrintNumber(percentShown, LineEnd::Open);
}

void CloseProgress(int32_t percentShown) {
    if (percentShown > 0) PrintNumber(100, LineEnd::End);
}
