/*
 * Packs judged pairs into runs and reads them back for totals and for the map. Add lets in only
 * pairs at or past end_ and hands them to Append, which alone changes the runs; Counts and Cells
 * walk them through EachRun, which passes over the gaps.
 */
#include "host/cli/watch/pair_runs.h"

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

void PairRuns::Append(uint32_t state, int64_t count) {
    end_ += count;
    while (count > 0) {
        // A run whose count is at COUNT_MASK is full: one more would carry into the state bits, so
        // a new run of the same state follows it.
        if (!runs_.empty() && (runs_.back() >> STATE_SHIFT) == state && (runs_.back() & COUNT_MASK) < COUNT_MASK) {
            const int64_t room = std::min<int64_t>(count, COUNT_MASK - (runs_.back() & COUNT_MASK));
            runs_.back() += static_cast<uint32_t>(room);
            count -= room;
            continue;
        }
        const int64_t taken = std::min<int64_t>(count, COUNT_MASK);
        runs_.push_back((state << STATE_SHIFT) | static_cast<uint32_t>(taken));
        count -= taken;
    }
}

void PairRuns::Add(int32_t pair, PairClass state) {
    if (pair < end_) return;
    // The gap takes a run of its own, since a run's first pair is the sum of the counts before it:
    // pair 5 after end_ 3 adds two pairs not noted, then itself.
    if (pair > end_) Append(NOT_NOTED, pair - end_);
    Append(static_cast<uint32_t>(state), 1);
}

std::array<int64_t, PAIR_CLASS_COUNT> PairRuns::Counts() const {
    std::array<int64_t, PAIR_CLASS_COUNT> counts{};
    EachRun([&](const PairRun& run) { counts[static_cast<size_t>(run.state)] += run.count; });
    return counts;
}

std::vector<PairRuns::Cell> PairRuns::Cells(int64_t cellCount, int64_t pairsPerCell) const {
    std::vector<Cell> cells(static_cast<size_t>(std::max<int64_t>(cellCount, 0)));
    if (pairsPerCell <= 0) return cells;
    EachRun([&](const PairRun& run) {
        const int64_t firstCell = run.first / pairsPerCell;
        // With 10 pairs a cell, a run of pairs 8 to 12 touches cells 0 and 1; pairs past the last
        // cell are left out.
        const int64_t lastCell = std::min((run.first + run.count - 1) / pairsPerCell, cellCount - 1);
        for (int64_t i = firstCell; i <= lastCell; ++i) {
            Cell& cell = cells[static_cast<size_t>(i)];
            cell.state = cell.noted ? Worse(cell.state, run.state) : run.state;
            cell.noted = true;
        }
    });
    return cells;
}

}  // namespace host
