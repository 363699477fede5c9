// What the core noted about its run, kept for the JSON report and the messages of the
// program around it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/pc/run_observer.h"

namespace host {

struct RunRecord {
    std::optional<platform::RunNote> run;  // none when the run ended before its geometry
    std::vector<platform::FatRowNote> rows;
    std::optional<int32_t> unreadableCount;  // set when the scan passed its last position
    std::optional<platform::ExaminationNote> examination;
    std::vector<platform::SectorWriteNote> writes;
    std::optional<int32_t> repairedCount;  // set when a repair's pass ended
    int32_t scanLba = -1;   // the last position the scan noted
    int32_t pair = -1;      // the last pair a comparison or repair noted, of `pairCount`; -1: none yet
    int32_t pairCount = 0;
};

class RunRecorder : public RunObserver {
public:
    const RunRecord& Record() const { return record_; }

    void Run(const platform::RunNote& run) override { record_.run = run; }
    void ScanPosition(int32_t lba, int32_t) override { record_.scanLba = lba; }
    void FatRow(const platform::FatRowNote& row) override { record_.rows.push_back(row); }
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
};

}  // namespace host
