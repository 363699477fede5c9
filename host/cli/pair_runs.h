// The states of a FAT's pairs as the comparison judged them, kept run by run, so that a
// FAT of millions of pairs with one burst of damage costs a few runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace host {

using platform::PairClass;

constexpr size_t PAIR_CLASS_COUNT = 4;

// The order of gravity the map uses where one cell stands for many pairs.
constexpr int Gravity(PairClass c) { return static_cast<int>(c); }
constexpr PairClass Worse(PairClass a, PairClass b) { return Gravity(a) >= Gravity(b) ? a : b; }

// "good", "repairable", "bad", "unreadable".
const char* PairClassName(PairClass c);

struct PairRun {
    int32_t first = 0;  // the run's first pair, 0-based
    int32_t count = 0;
    PairClass state = PairClass::Good;
};

class PairRuns {
public:
    // Adds pair `pair`: it extends the last run when it follows it with the same state.
    void Add(int32_t pair, PairClass state);
    const std::vector<PairRun>& Runs() const { return runs_; }
    bool Empty() const { return runs_.empty(); }
    // One past the last pair noted.
    int64_t End() const { return runs_.empty() ? 0 : int64_t{runs_.back().first} + runs_.back().count; }
    // The pairs noted of each state, indexed by PairClass.
    std::array<int64_t, PAIR_CLASS_COUNT> Counts() const;
    // Cell i stands for pairs i * pairsPerCell up to the next cell's first: the worst
    // state noted among them, `noted` false where none was (a comparison cut short).
    struct Cell {
        PairClass state = PairClass::Good;
        bool noted = false;
    };
    std::vector<Cell> Cells(int64_t cellCount, int64_t pairsPerCell) const;

private:
    std::vector<PairRun> runs_;
};

}  // namespace host
