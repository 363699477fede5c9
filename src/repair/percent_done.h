// The progress line of TWINFIX: "Percent done: " and the tens reached, for jobs of more
// than 100 sectors not good. Exact fractions, no floating point.
#pragma once

#include <stdint.h>

constexpr int32_t PROGRESS_THRESHOLD = 100;  // notGoodCount above which the line is shown
constexpr int32_t PROGRESS_STEP = 10;

// repairedCount ÷ notGoodCount > (percentShown + 10) ÷ 100, compared in 64 bits.
bool ProgressStepDue(int32_t repairedCount, int32_t notGoodCount, int32_t percentShown);

// After a pair: prints at most one step; `percentShown` is the last percentage printed.
void AdvanceProgress(int32_t repairedCount, int32_t notGoodCount, int32_t& percentShown);
// After the pass: the closing 100 and the line end, when a step was printed.
void CloseProgress(int32_t percentShown);
