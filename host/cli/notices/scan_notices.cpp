#include "host/cli/notices/scan_notices.h"

namespace host {

void ScanNotices::Run(const platform::RunNote& run) { biosDisk_ = IsBiosRun(run); }

void ScanNotices::FatRow(const platform::FatRowNote& row) { ++(row.printed ? printedCount_ : unprintedCount_); }

void ScanNotices::ScanDone(int32_t) { scanDone_ = true; }

std::vector<std::string> ScanNotices::Lines() const {
    if (!scanDone_) return {};
    if (deepScan_ && unprintedCount_ > 0)
        return {"the deep scan left out " + std::to_string(unprintedCount_) +
                (unprintedCount_ == 1 ? " candidate" : " candidates") +
                " without a second copy (sectors that begin F8h FFh FFh, as a FAT does, with no twin in the search window)"};
    if (!deepScan_ && biosDisk_ && printedCount_ == 0)
        return {"the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines every sector"};
    return {};
}

}  // namespace host
