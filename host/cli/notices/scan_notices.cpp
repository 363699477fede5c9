/*
 * Counts the FAT rows as the core reports them and afterwards makes at most one line of the
 * counts. ScanDone is the gate: a scan that never reached its end yields no lines, as its counts
 * would be partial.
 */
#include "host/cli/notices/scan_notices.h"

#include "host/bytes/number_text.h"

namespace host {

void ScanNotices::Run(const platform::RunNote& run) { biosDisk_ = IsBiosRun(run); }

void ScanNotices::FatRow(const platform::FatRowNote& row) {
    ++(row.printed ? printedCount_ : unprintedCount_);
    // Counts a subset of the unprinted rows, so the subtraction in Lines cannot go below 0.
    if (!row.printed && row.secondFound) ++notFatCount_;
}

namespace {

std::string Count(int32_t n, const char* what) { return Grouped(static_cast<uint64_t>(n)) + " " + what; }

}  // namespace

void ScanNotices::ScanDone(int32_t) { scanDone_ = true; }

std::vector<std::string> ScanNotices::Lines() const {
    if (!scanDone_) return {};
    if (deepScan_ && unprintedCount_ > 0) {
        // With 7 rows unprinted and 2 of them having a second copy, 5 are told as lacking one and
        // 2 as not looking like a FAT; a kind with 0 is left out.
        const int32_t alone = unprintedCount_ - notFatCount_;
        std::string kinds;
        if (alone > 0) kinds = Count(alone, "without a second copy in the search window");
        if (alone > 0 && notFatCount_ > 0) kinds += ", ";
        if (notFatCount_ > 0) kinds += Count(notFatCount_, "whose two copies do not look like a FAT");
        return {"the deep scan left out " + Count(unprintedCount_, unprintedCount_ == 1 ? "candidate" : "candidates") +
                " (sectors that begin as a FAT does: F0h or F8h-FFh, then FFh FFh): " + kinds};
    }
    if (!deepScan_ && biosDisk_ && printedCount_ == 0)
        return {"the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines every sector"};
    return {};
}

}  // namespace host
