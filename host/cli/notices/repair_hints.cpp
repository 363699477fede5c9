/*
 * Turns what a run recorded into hints, each tested on its own and added in a fixed order: a
 * doubtful start of copy 1, a refused repair, a copy 2 worse than copy 1. The last two need
 * different run modes, so at most two hints come out together.
 */
#include "host/cli/notices/repair_hints.h"

namespace host {

namespace {

using platform::RunMode;

std::string Count(int32_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// TWINFIX is no way out on an ATA position: both repairs are refused there.
bool RefusedForBadPairs(const RunRecord& r, int exitCode) {
    // Only the last row is consulted, and the empty test must come before back(). A run that wrote
    // anything does not count as refused.
    return r.run->mode == RunMode::Repair && IsBiosRun(*r.run) && exitCode == 1 && r.writes.empty() &&
           !r.rows.empty() && r.rows.back().badCount > 0;
}

}  // namespace

std::vector<std::string> RepairHints(const RunRecord& r, int exitCode) {
    // Both are dereferenced below; a run that left either one unset gets no hints.
    if (!r.run || !r.examination) return {};
    std::vector<std::string> hints;
    const platform::ExaminationNote& e = *r.examination;
    if (e.fat1Signature == platform::SignatureCode::NoSignature)
        hints.push_back("copy 1 does not begin F8h FFh FFh as the first sector of a FAT does (signature NB): "
                        "the location given is likely not where a FAT begins");
    if (RefusedForBadPairs(r, exitCode))
        hints.push_back("REPAIR mends only pairs in which fdisk filled one sector, and this FAT has " +
                        Count(r.rows.back().badCount, "bad pair", "bad pairs") +
                        ": TWINFIX writes copy 2 over copy 1 in every pair that differs (the undo journal gives "
                        "copy 1 back)");
    // Strictly less: 3 sectors against 9 gives the hint, equal counts give none.
    if (r.run->mode == RunMode::Examination && e.looksLikeFat2Count < e.looksLikeFat1Count)
        hints.push_back("copy 2 looks less like a FAT than copy 1 (" + std::to_string(e.looksLikeFat2Count) +
                        " sectors against " + std::to_string(e.looksLikeFat1Count) +
                        "): TWINFIX would copy the worse copy over the better one; the undo journal undoes it");
    return hints;
}

}  // namespace host
