/*
 * Derives hint lines from the record of a finished run by three separate checks. The bad-pairs
 * hint needs a REPAIR run and the worse-copy hint an examination, so those two exclude each other,
 * while the signature hint can join either. For bad pairs, BadPairsHint may read both FAT copies
 * from the disk to choose its advice; the other checks use the notes alone.
 */
#include "host/cli/notices/repair_hints.h"

#include "host/bytes/number_text.h"
#include "host/filesystem/find/copy_plausibility.h"

namespace host {

namespace {

using platform::RunMode;

std::string Count(int32_t n, const char* one, const char* many) { return Counted(static_cast<uint64_t>(n), one, many); }

// TWINFIX is no way out on an ATA position: both repairs are refused there.
bool RefusedForBadPairs(const RunRecord& r, int exitCode) {
    // Exit code 1 without a single write is taken as a refusal, and bad pairs in the last row as
    // its cause. The test for empty rows must come before back().
    return r.run->mode == RunMode::Repair && IsBiosRun(*r.run) && exitCode == 1 && r.writes.empty() &&
           !r.rows.empty() && r.rows.back().badCount > 0;
}

// The sectors of the last row's bad pairs, as offsets into its copies.
std::vector<uint32_t> BadPairSectors(const RunRecord& r) {
    std::vector<uint32_t> sectors;
    // The record needs at least one row, or size() - 1 wraps; RefusedForBadPairs has made sure of
    // it. A bad run with first 5 and count 3 adds the offsets 5, 6 and 7.
    RowPairs(r, r.rows.size() - 1).EachRun([&](const PairRun& run) {
        if (run.state != PairClass::Bad) return;
        for (int64_t p = run.first; p < run.first + run.count; ++p) sectors.push_back(static_cast<uint32_t>(p));
    });
    return sectors;
}

std::string BadPairsHint(const RunRecord& r, DiskLayer* disk) {
    const platform::FatRowNote& row = r.rows.back();
    const std::string start = "REPAIR mends only pairs in which fdisk filled one sector, and this FAT has " +
                              Count(row.badCount, "bad pair", "bad pairs");
    if (disk != nullptr) {
        // Starts and size come from the same last row as the bad sectors, so the offsets fit these
        // copies.
        const CopyPlausibility p = ComparePlausibility(*disk, static_cast<uint32_t>(row.fat1Start),
                                                       static_cast<uint32_t>(row.fat2Start),
                                                       static_cast<uint32_t>(row.fatSize), BadPairSectors(r));
        // Copy 2 must be strictly worse for the --rebuild advice. On a tie, with a better copy 2
        // or without a disk, the plain TWINFIX text below is used.
        if (p.copy2 < p.copy1)
            return start + ", whose sectors in copy 2 hold fewer plausible entries than copy 1's (" +
                   Grouped(p.copy2) + " against " + Grouped(p.copy1) +
                   "): TWINFIX would write them over copy 1; --rebuild merges the two copies entry by entry "
                   "(--rebuild --dry-run says what it would write)";
    }
    return start + ": TWINFIX writes copy 2 over copy 1 in every pair that differs (the undo journal gives copy 1 back)";
}

}  // namespace

std::vector<std::string> RepairHints(const RunRecord& r, int exitCode, DiskLayer* disk) {
    // Both notes are dereferenced further down, so a run that ended before either was recorded
    // gets no hints.
    if (!r.run || !r.examination) return {};
    std::vector<std::string> hints;
    const platform::ExaminationNote& e = *r.examination;
    if (e.fat1Signature == platform::SignatureCode::NoSignature)
        hints.push_back("copy 1 does not begin F8h FFh FFh as the first sector of a FAT does (signature NB): "
                        "the location given is likely not where a FAT begins");
    if (RefusedForBadPairs(r, exitCode)) hints.push_back(BadPairsHint(r, disk));
    // Equal counts favour neither copy and give no hint; 12 sectors against 15 would.
    if (r.run->mode == RunMode::Examination && e.looksLikeFat2Count < e.looksLikeFat1Count)
        hints.push_back("copy 2 looks less like a FAT than copy 1 (" + Grouped(e.looksLikeFat2Count) +
                        " sectors against " + Grouped(e.looksLikeFat1Count) +
                        "): TWINFIX would copy the worse copy over the better one; the undo journal undoes it");
    return hints;
}

}  // namespace host
