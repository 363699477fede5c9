/*
 * Words how far a run has got, from nothing but the RunRecord passed in, so the same record gives
 * the same text. ProgressText picks the scan line or the pair line by the run's mode, and
 * StopMessage goes through the same stages for a run cut short by a signal. Both test that the run
 * is set before they call the helpers, which dereference it unchecked. A missing run or a negative
 * pair number gives an empty progress text, which ProgressLine takes as nothing to draw yet.
 */
#include "host/cli/progress/progress_text.h"

#include "host/bytes/number_text.h"
#include <signal.h>

#include <cstdio>

namespace host {

namespace {

using platform::RunMode;

// Dereferences `r.run`, so callers must have found it set.
bool Scanning(const RunRecord& r) { return r.run->mode == RunMode::Scan; }

// A repair's pass follows the examination's lines; before them the pairs are compared.
bool InRepairPass(const RunRecord& r) { return !Scanning(r) && r.examination.has_value(); }

// The examination is tested before the mode: a repair run has mode Repair from its start, even
// while its pairs are still only compared.
const char* PassName(const RunRecord& r) {
    if (!InRepairPass(r)) return "examination";
    return r.run->mode == RunMode::Repair ? "REPAIR" : "TWINFIX";
}

// Widened to 64 bits before the subtraction; 1000 examined sectors give 999.
int64_t LastLba(const platform::RunNote& run) { return int64_t{run.examinedSectors} - 1; }

// Multiplies before dividing, in 64 bits, and drops the fraction: 150 of 406 is 36. A total of
// zero gives 0 instead of a division by zero.
int Percent(int64_t done, int64_t total) { return total > 0 ? static_cast<int>(done * 100 / total) : 0; }

// "  7%": the percentage right-justified, so that the line does not shift as it grows.
std::string PercentText(int percent) {
    // Without the size test, a number of more than three digits would make the unsigned
    // subtraction wrap to a huge padding.
    const std::string digits = std::to_string(percent);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits + "%";
}

// A row counts only when its second FAT was found and the row was printed.
int FatsFound(const RunRecord& r) {
    int found = 0;
    for (const platform::FatRowNote& row : r.rows)
        if (row.secondFound && row.printed) ++found;
    return found;
}

// Failed writes are in the list too, so its size would be too high a count.
int WrittenCount(const RunRecord& r) {
    int written = 0;
    for (const platform::SectorWriteNote& w : r.writes)
        if (w.written) ++written;
    return written;
}

// `n` must not be negative, as the cast would turn it into a huge number.
std::string Plural(int n, const char* one, const char* many) { return Counted(static_cast<uint64_t>(n), one, many); }

// "96.4 MiB/s", or from 1000 MiB/s on "1.2 GiB/s".
std::string RateText(double bytesPerSecond) {
    const double mib = bytesPerSecond / (1024 * 1024);
    char text[32];
    // The unit changes at 1000, not 1024, so exactly 1000 MiB/s reads "1.0 GiB/s".
    if (mib < 1000)
        std::snprintf(text, sizeof text, "  %.1f MiB/s", mib);
    else
        std::snprintf(text, sizeof text, "  %.1f GiB/s", mib / 1024);
    return text;
}

std::string ScanText(const RunRecord& r, const ProgressTiming& timing) {
    const platform::RunNote& run = *r.run;
    // The position is negative until the scan has noted one; the line then starts from sector 0.
    const int64_t lba = r.scanLba < 0 ? 0 : r.scanLba;
    const int64_t last = LastLba(run);
    // `last + 1` is the number of sectors, so LBA 999 of 1000 shows 99%, not 100%.
    std::string text = "quorvan: scan " + PercentText(Percent(lba, last + 1)) + "  cylinder " +
                       Grouped(PlaceOf(lba, run).cylinder) + "/" + Grouped(run.cylinders);
    const double perSecond = timing.sectorsPerSecond;
    // A pace of 0 means not known yet: rate and time left are dropped, and the division below is
    // avoided.
    if (perSecond > 0) {
        text += RateText(perSecond * 512);
        // Adding 0.5 before the cut rounds to the nearest second: 1000 sectors at 300 a second are
        // 3.33, shown as "0:03".
        text += "  " + DurationText(static_cast<int64_t>(static_cast<double>(last - lba) / perSecond + 0.5)) + " left";
    }
    return text + "  " + Plural(FatsFound(r), "FAT", "FATs") + " found";
}

std::string PairText(const RunRecord& r) {
    // The percentage takes the pair counted from 0 and the text counts it from 1, so the first of
    // 99 pairs reads 0% and "1/99".
    std::string text = "quorvan: " + std::string(PassName(r)) + " " + PercentText(Percent(r.pair, r.pairCount)) +
                       "  pair " + Grouped(r.pair + 1) + "/" + Grouped(r.pairCount);
    if (InRepairPass(r)) text += "  " + Plural(WrittenCount(r), "sector", "sectors") + " written";
    return text;
}

// Every signal other than SIGTERM is named SIGINT.
std::string SignalName(int signal) { return signal == SIGTERM ? "SIGTERM" : "SIGINT"; }

std::string WrittenText(const RunRecord& r) {
    const int written = WrittenCount(r);
    if (written == 0) return "no sector written";
    // The last in the order of the writes, which need not be the highest LBA.
    int32_t last = 0;
    for (const platform::SectorWriteNote& w : r.writes)
        if (w.written) last = w.lba;
    return Plural(written, "sector", "sectors") + " written, the last at LBA " + Grouped(last);
}

}  // namespace

std::string DurationText(int64_t seconds) {
    char text[32];
    // The hour form begins at 3600 seconds: 3723 gives "1:02:03", while 3599 gives "59:59".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

std::string ProgressText(const RunRecord& record, const ProgressTiming& timing) {
    if (!record.run) return "";
    if (Scanning(record)) return ScanText(record, timing);
    return record.pair >= 0 ? PairText(record) : "";
}

std::string StopMessage(const RunRecord& r, int signal) {
    const std::string stopped = "stopped by " + SignalName(signal);
    if (!r.run) return stopped + " before the run began";
    // Would read "0 of ..." for a pair of -1, but is used only after the branches for a negative
    // pair have returned.
    const std::string pair = Grouped(r.pair + 1) + " of " + Grouped(r.pairCount);
    if (Scanning(r)) {
        const int64_t lba = r.scanLba < 0 ? 0 : r.scanLba;
        return stopped + " at cylinder " + Grouped(PlaceOf(lba, *r.run).cylinder) + " of " +
               Grouped(r.run->cylinders) + " (" + std::to_string(Percent(lba, LastLba(*r.run) + 1)) +
               "%), " + Plural(FatsFound(r), "FAT", "FATs") + " found so far";
    }
    // While there is no examination note the pairs are only being compared, so both messages can
    // say that nothing was written.
    if (!r.examination) {
        if (r.pair < 0) return stopped + " before the examination; nothing was written";
        return stopped + " at pair " + pair + " of the examination; nothing was written";
    }
    if (r.run->mode == RunMode::Examination) return stopped + " after the examination";
    if (r.pair < 0) return stopped + " before the " + PassName(r) + " pass; no sector written";
    return stopped + " at pair " + pair + " of " + PassName(r) + ": " + WrittenText(r) + ", none half written";
}

}  // namespace host
