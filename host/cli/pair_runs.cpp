/*
 * Folds pair states into runs of neighbours with equal state, and counts them or spreads them over
 * map cells run by run, without going back to single pairs.
 */
#include "host/cli/pair_runs.h"

#include <algorithm>

namespace host {

const char* PairClassName(PairClass c) {
    switch (c) {
        case PairClass::Good: return "good";
        case PairClass::Repairable: return "repairable";
        case PairClass::Bad: return "bad";
        case PairClass::Unreadable: return "unreadable";
    }
    return "";
}

void PairRuns::Add(int32_t pair, PairClass state) {
    // A gap starts a new run even when the state is the same, so pairs never noted are not
    // counted.
    if (!runs_.empty() && runs_.back().state == state && End() == pair) {
        ++runs_.back().count;
        return;
    }
    runs_.push_back({pair, 1, state});
}

std::array<int64_t, PAIR_CLASS_COUNT> PairRuns::Counts() const {
    std::array<int64_t, PAIR_CLASS_COUNT> counts{};
    for (const PairRun& run : runs_) counts[static_cast<size_t>(run.state)] += run.count;
    return counts;
}

std::vector<PairRuns::Cell> PairRuns::Cells(int64_t cellCount, int64_t pairsPerCell) const {
    std::vector<Cell> cells(static_cast<size_t>(std::max<int64_t>(cellCount, 0)));
    if (pairsPerCell <= 0) return cells;
    for (const PairRun& run : runs_) {
        const int64_t firstCell = run.first / pairsPerCell;
        // With 4 pairs per cell, a run of 5 from pair 8 ends at pair 12 and fills cells 2 and 3.
        // Pairs beyond the last cell are dropped.
        const int64_t lastCell = std::min((int64_t{run.first} + run.count - 1) / pairsPerCell, cellCount - 1);
        for (int64_t i = firstCell; i <= lastCell; ++i) {
            Cell& cell = cells[static_cast<size_t>(i)];
            cell.state = cell.noted ? Worse(cell.state, run.state) : run.state;
            cell.noted = true;
        }
    }
    return cells;
}

}  // namespace host
