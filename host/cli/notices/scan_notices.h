// The scan's notices on standard error, taken from the core's notes: after a deep scan,
// how many candidates it left out of the report, those without a second copy and those
// whose copies do not look like a FAT; after a default scan of a BIOS disk that found
// nothing, that --deep examines every sector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pc/run_observer.h"

namespace host {

class ScanNotices : public RunObserver {
public:
    explicit ScanNotices(bool deepScan) : deepScan_(deepScan) {}

    void Run(const platform::RunNote& run) override;
    void FatRow(const platform::FatRowNote& row) override;
    void ScanDone(int32_t unreadableCount) override;

    int32_t UnprintedCount() const { return unprintedCount_; }
    // The lines to say once the run is over, without "quorvan: " and line end.
    std::vector<std::string> Lines() const;

private:
    bool deepScan_;
    bool biosDisk_ = false;
    bool scanDone_ = false;
    int32_t printedCount_ = 0;
    int32_t unprintedCount_ = 0;
    int32_t notFatCount_ = 0;  // of the unprinted: two copies, but not a FAT
};

}  // namespace host
