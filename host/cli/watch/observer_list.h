// Several observers of one run, each told every note in the order they were added.
#pragma once

#include <vector>

#include "host/pc/run_observer.h"

namespace host {

// Fans each note out through Each, one observer after another on the caller's stack. The list
// keeps bare pointers and owns none of them, so every observer added must outlive the last note
// sent through it.
class ObserverList : public RunObserver {
public:
    // Order matters: an observer that reads what another recorded must be added after it. One
    // added twice is told twice.
    void Add(RunObserver& observer) { observers_.push_back(&observer); }

    void Run(const platform::RunNote& n) override { Each([&](RunObserver& o) { o.Run(n); }); }
    void ScanPosition(int32_t lba, int32_t lastLba) override {
        Each([&](RunObserver& o) { o.ScanPosition(lba, lastLba); });
    }
    void FatRow(const platform::FatRowNote& n) override { Each([&](RunObserver& o) { o.FatRow(n); }); }
    void ScanDone(int32_t count) override { Each([&](RunObserver& o) { o.ScanDone(count); }); }
    void Examination(const platform::ExaminationNote& n) override { Each([&](RunObserver& o) { o.Examination(n); }); }
    void PairPosition(int32_t pair, int32_t count) override {
        Each([&](RunObserver& o) { o.PairPosition(pair, count); });
    }
    void PairClass(int32_t pair, platform::PairClass c) override {
        Each([&](RunObserver& o) { o.PairClass(pair, c); });
    }
    void UnreadableCandidate(int32_t lba) override { Each([&](RunObserver& o) { o.UnreadableCandidate(lba); }); }
    void SectorWrite(const platform::SectorWriteNote& n) override { Each([&](RunObserver& o) { o.SectorWrite(n); }); }
    void RepairDone(int32_t count) override { Each([&](RunObserver& o) { o.RepairDone(count); }); }
    void Noted(NoteKind kind) override { Each([&](RunObserver& o) { o.Noted(kind); }); }

private:
    template <typename Call>
    void Each(Call call) {
        // An observer that throws, as RunStopper does from Noted to end the run, leaves the loop
        // at once: those added after it don't hear that note.
        for (RunObserver* o : observers_) call(*o);
    }

    std::vector<RunObserver*> observers_;
};

}  // namespace host
