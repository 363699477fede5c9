// The undo journal reader and --restore. The input is a journal's bytes (first byte even)
// or, to reach past the CRCs, a journal written by the journal writer and then damaged
// (first byte odd), with the disk it is restored onto. Oracles: a journal the reader
// refuses restores nothing; a restore writes back exactly the saved sectors (of a journal
// damaged partway, those before the damage, and then fails), each with its oldest saved
// contents, and only onto a disk whose every saved sector holds what the journal saved
// or what the run wrote; a journal as the writer left it, on such a disk, is restored;
// every message is one line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/storage/crc32c.h"
#include "host/cli/notices/storage_words.h"
#include "host/cli/restore/restore_lines.h"
#include "host/storage/journal_restore.h"
#include "host/storage/undo_journal.h"
#include "memory_disk.h"
#include "scenario.h"
#include "scratch_path.h"

namespace fuzzing {

namespace {

constexpr size_t MAX_SAVES = 8;
constexpr size_t MAX_DAMAGE = 4;

struct SaveStep {
    uint16_t lba = 0;
    uint8_t seed = 0;
    uint8_t outcome = 0;  // 0 written, 1 failed (EIO), 2 no done mark
};
struct ByteDamage {
    uint16_t offset = 0;
    uint8_t xorMask = 0;
};
// How a saved sector of the disk stands before the restore.
enum DiskState : uint8_t { HOLDS_WRITTEN, HOLDS_SAVED, HOLDS_OTHER, DISK_STATES };

struct JournalInput {
    uint8_t mode = 0;
    uint16_t diskSectors = 0;  // 1 + diskSectors % 4096
    uint8_t sectorCountShift = 0;
    std::vector<SaveStep> saves;
    uint8_t ended = 0;
    std::vector<ByteDamage> damage;
    uint16_t cut = 0;  // bytes cut off the end
    std::vector<uint8_t> states;  // DiskState of each saved sector, by its newest save
    uint8_t dryRun = 0;
};

template <typename Io>
void Exchange(Io& io, JournalInput& in) {
    io(in.mode), io(in.diskSectors), io(in.sectorCountShift);
    io.List(in.saves, MAX_SAVES, [&](SaveStep& s) { io(s.lba), io(s.seed), io(s.outcome); });
    io(in.ended);
    io.List(in.damage, MAX_DAMAGE, [&](ByteDamage& d) { io(d.offset), io(d.xorMask); });
    io(in.cut);
    io.List(in.states, MAX_SAVES, [&](uint8_t& s) { io(s); });
    io(in.dryRun);
}

Sector Filled(uint8_t seed, uint8_t salt) {
    Sector s;
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(seed * 31 + salt * 7 + i);
    return s;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    const auto size = std::filesystem::file_size(path);
    std::vector<uint8_t> bytes(size);
    FILE* f = std::fopen(path.c_str(), "rb");
    Require(f != nullptr && std::fread(bytes.data(), 1, size, f) == size, "set-up", "cannot read " + path);
    std::fclose(f);
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "set-up",
            "cannot write " + path);
    std::fclose(f);
}

// The journal as the writer leaves it after the saves; the disk's sectors as they stood
// before the run (the saved contents) and what the run wrote.
struct Written {
    std::vector<uint8_t> bytes;
    std::map<uint64_t, Sector> oldest;  // the first save of each sector
    std::map<uint64_t, Sector> after;   // what the newest save of each sector was about to write
};

Written WriteJournal(const JournalInput& in, uint64_t sectors) {
    Written w;
    const std::string path = ScratchPath("journal");
    {
        host::UndoJournal journal;
        host::StorageError error;
        Require(journal.Create(path, sectors + in.sectorCountShift % 3 * (in.sectorCountShift & 0x80 ? -1 : 1), error),
                "set-up", host::StorageErrorText(error));
        for (const SaveStep& step : in.saves) {
            const uint64_t lba = step.lba % sectors;
            const Sector before = w.after.count(lba) ? w.after[lba] : Filled(step.seed, 1);
            const Sector after = Filled(step.seed, 2);
            uint32_t sequence = 0;
            Require(journal.Save(lba, before.data(), after.data(), sequence) == 0, "set-up", "cannot save");
            w.oldest.emplace(lba, before);
            w.after[lba] = after;
            if (step.outcome % 3 != 2) journal.Done(sequence, lba, step.outcome % 3 == 0 ? 0 : EIO);
        }
        if (in.ended % 2 == 0) {
            w.bytes = ReadAll(path);  // cut off before the end record: a run that was stopped
            unlink(path.c_str());
            return w;
        }
    }
    w.bytes = ReadAll(path);
    unlink(path.c_str());
    return w;
}

// Sets every sector of `disk` (of `sectors`) that the reader accepted as saved as the input says: what
// the run wrote (`written`, when the journal came from the writer), what was saved, or
// other bytes. True when the journal belongs to the disk: its sector count, and every
// saved sector holding what the journal saved or what the run wrote.
bool SetSavedSectors(const host::Journal& parsed, const JournalInput& in, const Written* written, uint64_t sectors,
                     MemoryDisk& disk) {
    std::map<uint64_t, const host::JournalSave*> newest;
    for (const host::JournalSave& save : parsed.saves) newest[save.lba] = &save;
    bool belongs = parsed.sectorCount == sectors;
    size_t i = 0;
    for (const auto& [lba, save] : newest) {
        if (lba >= sectors) {
            belongs = false;
            continue;
        }
        const uint8_t state = i < in.states.size() ? in.states[i] % DISK_STATES : HOLDS_WRITTEN;
        ++i;
        Sector now = Filled(static_cast<uint8_t>(lba), 9);
        if (state == HOLDS_SAVED) std::copy(save->before.begin(), save->before.end(), now.begin());
        if (state == HOLDS_WRITTEN && written != nullptr && written->after.count(lba)) now = written->after.at(lba);
        disk.Write(lba, now);
        const bool known = std::equal(now.begin(), now.end(), save->before.begin()) ||
                           host::Crc32c(now.data(), now.size()) == save->writtenCrc;
        belongs = belongs && known;
    }
    return belongs;
}

bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    if (size == 0) return 0;
    JournalInput in;
    ByteReader reader(data, size);
    Exchange(reader, in);
    const uint64_t sectors = 1 + in.diskSectors % 4096;

    Written w;
    const bool structured = in.mode % 2 == 1;
    if (structured) {
        w = WriteJournal(in, sectors);
        for (const ByteDamage& d : in.damage)
            if (!w.bytes.empty()) w.bytes[d.offset % w.bytes.size()] ^= d.xorMask;
        w.bytes.resize(w.bytes.size() - std::min<size_t>(in.cut, w.bytes.size()));
    } else {
        w.bytes.assign(data + 1, data + size);
    }

    host::Journal parsed;
    host::JournalProblem refusal;
    const bool accepted = host::ParseJournal(w.bytes.data(), w.bytes.size(), parsed, refusal);
    const std::string parseError = host::JournalFaultText(refusal);
    Require(accepted || (!parseError.empty() && OneLine(parseError)), "a refused journal gets a one-line reason");

    MemoryDisk disk(sectors);
    const bool belongs = SetSavedSectors(parsed, in, structured ? &w : nullptr, sectors, disk);
    std::map<uint64_t, const host::JournalSave*> oldest;
    for (const host::JournalSave& save : parsed.saves) oldest.emplace(save.lba, &save);

    const std::string journalPath = ScratchPath("journal");
    WriteAll(journalPath, w.bytes);
    host::RestoreRun run;
    const bool restored = host::RestoreFromJournal(journalPath, disk.Path(), in.dryRun % 2 == 1, run);
    const std::string error = host::RestoreError(run, journalPath, disk.Path(), in.dryRun % 2 == 1);
    unlink(journalPath.c_str());
    const std::set<uint64_t> changed = disk.ChangedSectors();
    const std::string what = "accepted " + std::to_string(accepted) + ", restored " + std::to_string(restored) +
                             ", error '" + error + "', parse error '" + parseError + "'";

    if (std::getenv("QUORVAN_FUZZ_SHOW") != nullptr)
        std::fprintf(stderr, "%s, %zu saves, %zu changed, belongs %d\n", what.c_str(), parsed.saves.size(), changed.size(),
                     belongs);
    Require(restored || (!error.empty() && OneLine(error)), "a refused restore gets a one-line reason", what);
    for (const std::string& line : host::RestoreLines(run, disk.Path(), in.dryRun % 2 == 1))
        Require(OneLine(line), "each restore line is one line", what);
    if (!accepted) Require(!restored && changed.empty(), "a journal the reader refuses is not restored", what);
    // A journal damaged after its header gives back the saves before the damage, and
    // still fails.
    if (parsed.damage.Any()) Require(!restored, "a damaged journal's restore is not a success", what);
    const bool wroteBack = in.dryRun % 2 == 0 && (restored || !changed.empty());
    if (!wroteBack) {
        Require(changed.empty(), "a refused or dry restore writes nothing", what);
        Require(!restored || belongs, "a dry restore is of a disk the journal belongs to", what);
    } else {
        Require(restored || parsed.damage.Any(), "only a damaged journal's restore writes and fails", what);
        Require(belongs, "a restore is only onto a disk the journal belongs to", what);
        for (uint64_t lba : changed) Require(oldest.count(lba) == 1, "a restore writes only saved sectors", what);
        for (const auto& [lba, save] : oldest)
            Require(std::equal(save->before.begin(), save->before.end(), disk.Read(lba).begin()),
                    "each saved sector gets back its oldest saved contents", what + ", sector " + std::to_string(lba));
    }
    const bool intact = structured && in.damage.empty() && in.cut == 0 && in.sectorCountShift % 3 == 0;
    if (intact && belongs && !in.saves.empty()) Require(restored, "a journal as the writer left it is restored", what);
    return 0;
}
