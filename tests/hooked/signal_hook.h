// A test hook: QUORVAN_TEST_SIGNAL=SIGNAL:KIND:N raises SIGINT or SIGTERM (SIGNAL is INT
// or TERM) right after the Nth note of one kind (run, scan, row, pair, examination,
// write), so that tests stop a run at a chosen point without timing anything.
#pragma once

#include <optional>
#include <string>

#include "host/pc/run_observer.h"

namespace host {

class SignalHook : public RunObserver {
public:
    // The hook `text` asks for; none when it is malformed.
    static std::optional<SignalHook> FromText(const std::string& text);

    void Run(const platform::RunNote&) override { Count("run"); }
    void ScanPosition(int32_t, int32_t) override { Count("scan"); }
    void FatRow(const platform::FatRowNote&) override { Count("row"); }
    void Examination(const platform::ExaminationNote&) override { Count("examination"); }
    void PairPosition(int32_t, int32_t) override { Count("pair"); }
    void SectorWrite(const platform::SectorWriteNote&) override { Count("write"); }

private:
    SignalHook(int signal, std::string kind, long after) : signal_(signal), kind_(std::move(kind)), after_(after) {}
    void Count(const char* kind);

    int signal_;
    std::string kind_;
    long after_;
    long seen_ = 0;
};

}  // namespace host
