// What the core noted about its run, kept for the JSON report and the messages of the
// program around it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/cli/watch/pair_runs.h"
#include "host/pc/run_observer.h"

namespace host {

// Sectors first to first + count - 1.
struct LbaRange {
    int32_t first = 0;
    int32_t count = 0;
};

struct RunRecord {
    std::optional<platform::RunNote> run;  // none when the run ended before its geometry
    std::vector<platform::FatRowNote> rows;
    std::vector<PairRuns> rowPairs;  // one per row, in its order: the states of its pairs (none: not found)
    std::vector<LbaRange> unreadableCandidates;  // the candidates the scan could not read, joined when adjacent
    std::optional<int32_t> unreadableCount;  // set when the scan passed its last position
    std::optional<platform::ExaminationNote> examination;
    std::vector<platform::SectorWriteNote> writes;
    std::optional<int32_t> repairedCount;  // set when a repair's pass ended
    int32_t scanLba = -1;   // the last position the scan noted
    int32_t pair = -1;      // the last pair a comparison or repair noted, of `pairCount`; -1: none yet
    int32_t pairCount = 0;
};

// The pair states of row `row`: none for a row without a second copy, or one a test
// built without them.
inline const PairRuns& RowPairs(const RunRecord& record, size_t row) {
    static const PairRuns NONE;
    return row < record.rowPairs.size() ? record.rowPairs[row] : NONE;
}

// The FAT rows the report printed: the ones a file system is looked for. A deep scan's
// candidate left out of the table is none of them.
inline std::vector<platform::FatRowNote> PrintedRows(const RunRecord& record) {
    std::vector<platform::FatRowNote> rows;
    for (const platform::FatRowNote& row : record.rows)
        if (row.printed) rows.push_back(row);
    return rows;
}

class RunRecorder : public RunObserver {
public:
    const RunRecord& Record() const { return record_; }

    void Run(const platform::RunNote& run) override { record_.run = run; }
    void ScanPosition(int32_t lba, int32_t) override { record_.scanLba = lba; }
    void FatRow(const platform::FatRowNote& row) override {
        record_.rows.push_back(row);
        record_.rowPairs.push_back(std::move(pairs_));
        pairs_ = {};
    }
    // A comparison opens with pair 0: one the core made and left without a row (a trial
    // of the deep scan) gives way to it.
    void PairClass(int32_t pair, platform::PairClass pairClass) override {
        if (pair == 0) pairs_ = {};
        pairs_.Add(pair, pairClass);
    }
    void UnreadableCandidate(int32_t lba) override {
        std::vector<LbaRange>& ranges = record_.unreadableCandidates;
        if (!ranges.empty() && int64_t{ranges.back().first} + ranges.back().count == lba)
            ++ranges.back().count;
        else
            ranges.push_back({lba, 1});
    }
    void ScanDone(int32_t unreadableCount) override { record_.unreadableCount = unreadableCount; }
    void Examination(const platform::ExaminationNote& e) override {
        record_.examination = e;
        record_.pair = -1;  // the comparison is over; a repair's pass counts afresh
    }
    void PairPosition(int32_t pair, int32_t pairCount) override {
        record_.pair = pair;
        record_.pairCount = pairCount;
    }
    void SectorWrite(const platform::SectorWriteNote& write) override { record_.writes.push_back(write); }
    void RepairDone(int32_t repairedCount) override { record_.repairedCount = repairedCount; }

private:
    RunRecord record_;
    PairRuns pairs_;  // the comparison under way, until its row is noted
};

}  // namespace host
