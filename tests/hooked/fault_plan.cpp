/*
 * Turns a text such as "eio:3,kill-done:1" into a plan of faults, and makes disk and journal
 * writes fail, or kills the process, at the points the plan names. ParsePlan reads the text, and
 * InstallPlan sets two factories in the write seam that wrap the disk layer or journal file handed
 * to them. The wrappers pass calls down to what they wrap and count disk writes, or save and done
 * records, from 1. A fault fires when its number comes up in that count, and each wrapper keeps
 * its own counters.
 */
#include "fault_plan.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/storage/undo_journal.h"
#include "host/storage/write_seam.h"

namespace faults {

namespace {

struct PointName {
    const char* name;
    Point point;
};

constexpr PointName POINTS[] = {
    {"kill-saved", Point::KillSaved},     {"kill-written", Point::KillWritten}, {"kill-done", Point::KillDone},
    {"eio", Point::DiskEio},              {"enospc", Point::DiskNoSpace},       {"torn", Point::DiskTorn},
    {"journal-full", Point::JournalFull}, {"journal-sync", Point::JournalSync}, {"journal-done", Point::JournalDone},
    {"journal-end", Point::JournalEnd},   {"journal-end-sync", Point::JournalEndSync},
};

// Takes one "name:number". The length check allows at most nine digits after the colon, so n
// cannot overflow; a number of 0 is refused because the counts start at 1. On failure `fault` is
// left as it was.
bool ParseFault(const std::string& text, Fault& fault) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 10) return false;
    uint64_t n = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    // The part before the colon must equal the whole name, so "journal-end" does not match
    // "journal-end-sync".
    for (const PointName& p : POINTS)
        if (text.compare(0, colon, p.name) == 0 && n > 0) return fault = {p.point, n}, true;
    return false;
}

bool Planned(const Plan& plan, Point point, uint64_t write) {
    return std::any_of(plan.begin(), plan.end(), [&](const Fault& f) { return f.point == point && f.write == write; });
}

class Disk : public host::DiskLayer {
public:
    Disk(host::DiskLayer& below, Plan plan) : below_(below), plan_(std::move(plan)) {}

    uint64_t SectorCount() const override { return below_.SectorCount(); }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override { return below_.Read(lba, count, out); }
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override {
        // Counted before any fault is looked up, so a write that fails still uses up its number.
        // The eio and enospc faults return without touching the layer below.
        const uint64_t n = ++writes_;
        if (Planned(plan_, Point::DiskEio, n)) return EIO;
        if (Planned(plan_, Point::DiskNoSpace, n)) return ENOSPC;
        const int result = below_.Write(lba, count, in);
        // SIGKILL cannot be caught, so no destructor or cleanup runs after this point.
        if (Planned(plan_, Point::KillWritten, n)) raise(SIGKILL);
        // A torn write reaches the layer below in full and is still reported as EIO; a real
        // failure keeps its own code.
        return result == 0 && Planned(plan_, Point::DiskTorn, n) ? EIO : result;
    }

private:
    // Not owned: the layer below must outlive this one.
    host::DiskLayer& below_;
    Plan plan_;
    uint64_t writes_ = 0;
};

// Tells the records apart by their tags and counts them (one append holds a batch of
// saves, or of done marks), so that fault N falls on the records of write N.
class Journal : public host::JournalFile {
public:
    Journal(std::unique_ptr<host::JournalFile> file, Plan plan) : file_(std::move(file)), plan_(std::move(plan)) {}

    int Append(const uint8_t* bytes, size_t size, size_t& written) override {
        last_ = Kind::Other;
        size_t records = 0;
        if (size >= 4 && std::memcmp(bytes, "END ", 4) == 0) {
            last_ = Kind::End;
            // An end record has no counter, so its faults fire only when planned with number 1.
            if (Planned(plan_, Point::JournalEnd, 1)) {
                const int failed = file_->Append(bytes, size / 2, written);
                return failed != 0 ? failed : ENOSPC;
            }
        }
        if (size >= 4 && std::memcmp(bytes, "SAVE", 4) == 0) last_ = Kind::Save, records = size / host::JOURNAL_SAVE_BYTES;
        if (size >= 4 && std::memcmp(bytes, "DONE", 4) == 0) last_ = Kind::Done, records = size / host::JOURNAL_DONE_BYTES;
        // End and Other select saves_ too but add nothing to it, so the range from_ + 1 to counted
        // stays empty for them.
        uint64_t& counted = last_ == Kind::Done ? dones_ : saves_;
        from_ = counted;
        if (last_ != Kind::Other) counted += records;
        const size_t recordBytes = last_ == Kind::Save ? host::JOURNAL_SAVE_BYTES : host::JOURNAL_DONE_BYTES;
        const Point cutAt = last_ == Kind::Save ? Point::JournalFull : Point::JournalDone;
        // With 4 saves counted before and a batch of 3, journal-full:6 writes one whole record and
        // half of the next, then reports ENOSPC.
        for (uint64_t n = from_ + 1; last_ != Kind::Other && n <= counted; ++n)
            if (Planned(plan_, cutAt, n)) {
                // Cut short in the middle of record n.
                const int failed = file_->Append(bytes, (n - from_ - 1) * recordBytes + recordBytes / 2, written);
                return failed != 0 ? failed : ENOSPC;
            }
        const int failed = file_->Append(bytes, size, written);
        // Done marks are not synced of their own: once one is in the file, it is there.
        if (failed == 0 && last_ == Kind::Done && Within(Point::KillDone)) raise(SIGKILL);
        return failed;
    }
    int Sync() override {
        // The real sync comes first, so journal-sync reports EIO for records that were in fact
        // synced, and kill-saved strikes once they are.
        const int failed = file_->Sync();
        if (failed != 0) return failed;
        if (last_ == Kind::Save && Within(Point::JournalSync)) return EIO;
        if (last_ == Kind::Save && Within(Point::KillSaved)) raise(SIGKILL);
        if (last_ == Kind::End && Planned(plan_, Point::JournalEndSync, 1)) return EIO;
        return 0;
    }
    int Truncate(uint64_t length) override { return file_->Truncate(length); }

private:
    enum class Kind { Other, Save, Done, End };

    // Whether fault `point` falls on a record of the last append.
    bool Within(Point point) const {
        const uint64_t to = last_ == Kind::Done ? dones_ : saves_;
        for (uint64_t n = from_ + 1; n <= to; ++n)
            if (Planned(plan_, point, n)) return true;
        return false;
    }

    std::unique_ptr<host::JournalFile> file_;
    Plan plan_;
    Kind last_ = Kind::Other;
    uint64_t from_ = 0;  // the records counted before the last append
    uint64_t saves_ = 0;
    uint64_t dones_ = 0;
};

}  // namespace

// An empty text or a trailing comma is refused, since each piece must parse. After a failure
// `plan` still holds the faults read before it.
bool ParsePlan(const std::string& text, Plan& plan) {
    plan.clear();
    size_t at = 0;
    while (true) {
        const size_t comma = text.find(',', at);
        Fault fault{};
        if (!ParseFault(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), fault))
            return false;
        plan.push_back(fault);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

std::unique_ptr<host::DiskLayer> FaultDisk(host::DiskLayer& below, const Plan& plan) {
    return std::make_unique<Disk>(below, plan);
}

std::unique_ptr<host::JournalFile> FaultJournal(std::unique_ptr<host::JournalFile> file, const Plan& plan) {
    return std::make_unique<Journal>(std::move(file), plan);
}

void InstallPlan(const Plan& plan) {
    host::WriteSeam& seam = host::ProcessWriteSeam();
    // Clearing first lets an empty plan remove one installed earlier. The factories hold their own
    // copies of the plan, so the caller's may go away.
    seam = {};
    if (plan.empty()) return;
    seam.journal = [plan](std::unique_ptr<host::JournalFile> file) { return FaultJournal(std::move(file), plan); };
    seam.disk = [plan](host::DiskLayer& below) { return FaultDisk(below, plan); };
}

}  // namespace faults
