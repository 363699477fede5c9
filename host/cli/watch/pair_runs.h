// The states of a FAT's pairs as the comparison judged them, kept run by run in four
// bytes a run, so that a FAT of millions of pairs with one burst of damage costs a few
// runs, and one damaged on every other pair four bytes a pair.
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
    int64_t first = 0;  // the run's first pair, 0-based
    int64_t count = 0;
    PairClass state = PairClass::Good;
};

class PairRuns {
public:
    // Adds pair `pair`, which follows the pairs added before it: it extends the last run
    // when it has its state. Pairs skipped are not noted; one that does not follow
    // (noted again, or out of order) is dropped.
    void Add(int32_t pair, PairClass state);
    bool Empty() const { return runs_.empty(); }
    size_t RunCount() const { return runs_.size(); }
    size_t MemoryBytes() const { return runs_.capacity() * sizeof(uint32_t); }
    // One past the last pair noted.
    int64_t End() const { return end_; }

    // Calls visit(PairRun) for each run of noted pairs, in order.
    template <typename Visit>
    void EachRun(Visit visit) const {
        int64_t first = 0;
        for (uint32_t packed : runs_) {
            const int64_t count = packed & COUNT_MASK;
            const uint32_t state = packed >> STATE_SHIFT;
            if (state != NOT_NOTED) visit(PairRun{first, count, static_cast<PairClass>(state)});
            first += count;
        }
    }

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
    // A run: its state in the top three bits, its count in the others.
    static constexpr uint32_t STATE_SHIFT = 29;
    static constexpr uint32_t COUNT_MASK = (uint32_t{1} << STATE_SHIFT) - 1;
    static constexpr uint32_t NOT_NOTED = 7;  // the pairs skipped before a pair noted

    void Append(uint32_t state, int64_t count);

    std::vector<uint32_t> runs_;
    int64_t end_ = 0;
};

}  // namespace host
