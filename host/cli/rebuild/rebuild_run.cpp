/*
 * Plans the rebuild of a disk from the file systems a run found, writes it unless it is a dry run,
 * and words the result. RebuildAfterRun checks how the run ended, sets aside FATs nested in other
 * file systems and hands the rest to RunRebuild. That fills one RebuildReport in order: the plan,
 * then a refusal or the outcome of the writes, and then the lines made from them. The plan's
 * writes and the outcome's writes are parallel lists joined by index, so they must keep the same
 * length and order. RebuildRefusal stands apart, for a disk whose format rules out writing.
 */
#include "host/cli/rebuild/rebuild_run.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "host/bytes/number_text.h"
#include "host/cli/notices/run_notices.h"
#include "host/cli/notices/storage_words.h"
#include "host/cli/options/option_values.h"
#include "host/cli/rebuild/rebuild_words.h"
#include "host/cli/recover/file_system_run.h"
#include "host/cli/recover/nesting_words.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/nested_fat.h"
#include "host/filesystem/rebuild/partition_types.h"
#include "host/storage/disk_stack.h"
#include "host/storage/undo_layer.h"

namespace host {

namespace {

// Begins with a semicolon because it is appended to a refusal, which must therefore end without a
// full stop.
constexpr const char* WAY_OUT = "; --recover copies the files out without writing to the disk";

// The disk of the command word, which the options checked to be an attached BIOS disk.
BiosDisk& ScannedDisk(VirtualPc& pc, const MachineOptions& options) {
    // BIOS numbers count from 1 here and the list from 0, so disk 1 is element 0.
    return pc.Bios().Disks().at(static_cast<size_t>(ParseDiskArgument(options.commandWords.at(0)).biosNumber - 1));
}

// Two draws make the upper and lower halves. The first is widened before the shift, as shifting a
// 32-bit value by 32 is undefined.
uint64_t Seed() {
    std::random_device device;
    return uint64_t{device()} << 32 | device();
}

// Whether write `i` of the plan counts for the line: done (or, dry, to be done).
bool Counts(const RebuildReport& r, size_t i) {
    // The dry run is tested first because its outcomes stay untouched. A write never attempted has
    // no error either, so both fields are needed to tell that it was done.
    return r.dryRun || (r.outcome.writes[i].attempted && r.outcome.writes[i].error == 0);
}

// "the boot sector, FAT copy 2 (3 sectors)": the writes of file system `fs` (-1: the
// table) grouped by why, in their order.
std::string WhatWasWritten(const RebuildReport& r, int fs) {
    // The pointers go into the plan's own list, so the report must not change while the groups are
    // in use.
    std::vector<std::pair<const SectorWrite*, size_t>> groups;
    for (size_t i = 0; i < r.plan.writes.size(); ++i) {
        const SectorWrite& w = r.plan.writes[i];
        if (w.fileSystem != fs || !Counts(r, i)) continue;
        // Compares with the last group only: writes for the same reason merge when no counted
        // write of this file system with another reason lies between them; otherwise the reason is
        // named twice.
        if (groups.empty() || !groups.back().first->SameWhy(w)) groups.emplace_back(&w, 0);
        ++groups.back().second;
    }
    std::string text;
    // The count is shown only above one, so a single sector reads just "boot sector".
    for (const auto& [write, count] : groups)
        text += (text.empty() ? "" : ", ") + WhyText(*write) + (count > 1 ? " (" + Grouped(count) + " sectors)" : "");
    return text;
}

std::string Verb(const RebuildReport& r) { return r.dryRun ? "would write " : "wrote "; }

// "; 3 sectors not written" where a failed write stopped the rebuild short of them.
std::string NotWritten(const RebuildReport& r, int fs) {
    // Adds 1 for each true condition, which takes in both the write that failed and those never
    // attempted. A dry run always gives 0, since Counts is then true for each write.
    size_t missed = 0;
    for (size_t i = 0; i < r.plan.writes.size(); ++i) missed += r.plan.writes[i].fileSystem == fs && !Counts(r, i);
    if (missed == 0) return "";
    return "; " + Counted(missed, "sector", "sectors") + " not written";
}

// Joins what the table is, the entries added, the file systems left out, the sectors written and
// those missed. The -1 passed below picks the writes that belong to the table and not to a file
// system.
std::string TableLine(const RebuildReport& r) {
    const TablePlan& t = r.plan.table;
    std::string line = "partition table" + (t.kind.empty() ? "" : " (" + t.kind + ")") + ": " + TableNoteText(t);
    if (t.added > 0) line += ", " + Counted(t.added, "entry", "entries");
    for (const TableLeftOut& left : t.left) line += "; " + LeftOutText(left);
    const std::string written = WhatWasWritten(r, -1);
    if (!written.empty()) line += "; " + Verb(r) + written;
    return line + NotWritten(r, -1);
}

std::string FileSystemLine(const RebuildReport& r, size_t index) {
    const FileSystemPlan& fs = r.plan.fileSystems[index];
    // Named by its FAT's copy 1, as the file system lines and --recover name it.
    if (!fs.Rebuilt()) return "FAT at sector " + Grouped(fs.fat1Lba) + ": not rebuilt: " + SkipText(fs.skip);
    // Dereferenced only after Rebuilt() has held; a skipped file system has returned above with
    // its reason.
    const FatGeometry& g = *fs.geometry;
    std::string line = std::string(FatTypeName(g.type)) + " at sector " + Grouped(fs.fat1Lba) + " (" +
                       Counted(g.sectors, "sector", "sectors") + " from sector " + Grouped(g.start) + "): ";
    // The index is compared with the signed `fileSystem` of a write, where -1 stands for the
    // table.
    const std::string written = WhatWasWritten(r, static_cast<int>(index));
    const std::string missed = NotWritten(r, static_cast<int>(index));
    // Nothing written has two meanings: with nothing missed the file system needed no write,
    // otherwise its writes were planned but not done. Two writes left after an earlier failure
    // read "nothing written; 2 sectors not written", with any notes in between.
    line += !written.empty() ? Verb(r) + written : missed.empty() ? "sound, nothing to write" : "nothing written";
    for (const FileSystemNote& note : fs.notes) line += "; " + NoteText(note);
    return line + missed;
}

// Called when the outcome is not complete. The first write with an error decides the line;
// read-back differences are listed only when no write has one.
std::string FailureLine(const RebuildReport& r) {
    for (size_t i = 0; i < r.outcome.writes.size(); ++i) {
        const int error = r.outcome.writes[i].error;
        const std::string sector = "sector " + Grouped(r.plan.writes[i].lba) + " (" + WhyText(r.plan.writes[i]) + ")";
        // JOURNAL_STOPPED is a marker and not an errno of the write, so it is tested before the
        // general case and the reason comes from `journalError`.
        if (error == JOURNAL_STOPPED)
            return "the undo journal failed (" + std::string(std::strerror(r.journalError)) + ") before " + sector +
                   ", so neither it nor anything after it was written";
        if (error != 0)
            return "the write of " + sector + " failed (" + std::strerror(error) + "); nothing after it was written";
    }
    // No write carries an error here, so the sectors listed are those written but not verified.
    std::string sectors;
    for (size_t i = 0; i < r.outcome.writes.size(); ++i)
        if (r.outcome.writes[i].attempted && r.outcome.writes[i].error == 0 && !r.outcome.writes[i].verified)
            sectors += (sectors.empty() ? "" : "; ") + Grouped(r.plan.writes[i].lba);
    return "written sectors read back otherwise: " + sectors;
}

// Opens the disk for writing and applies the plan. A refusal returns before any write and leaves
// its reason in the report, which makes Failed() true.
void Write(RebuildReport& report, BiosDisk& disk, const std::function<void(const std::string&)>& say) {
    const WriteOpening opening = disk.storage.OpenForWriting(disk.undo);
    if (opening.access == WriteAccess::Denied) {
        report.refusal = StorageErrorText(opening.reason) + ", so nothing was rebuilt" + WAY_OUT;
        return;
    }
    // Kept apart from Denied because the way out differs: here another place for the journal may
    // help, so the text names --undo and not --recover.
    if (opening.access == WriteAccess::Refused) {
        report.refusal = StorageErrorText(opening.reason) + ", so nothing was rebuilt (--undo FILE puts the journal elsewhere)";
        return;
    }
    report.journal = opening.journalPath;
    // Said before the first write, while the opening is fresh.
    if (const std::string notice = LockNotice(disk, opening); !notice.empty()) say(notice);
    report.outcome = ApplyRebuild(report.plan, disk.storage);
    // Read after the writes, since the journal can fail during them; FailureLine needs this errno.
    // There may be no journal, hence the pointer test.
    if (const UndoJournal* journal = disk.storage.Journal()) report.journalError = journal->Failure();
}

// The findings that are file systems of the disk: a FAT inside another file system found
// gets no write, and a line says so.
std::vector<FileSystemFinding> OfTheDisk(DiskLayer& disk, const std::vector<FileSystemFinding>& findings,
                                         const std::function<void(const std::string&)>& say) {
    // One entry per finding, in the same order; an empty one means the FAT lies in no other file
    // system found.
    const std::vector<std::optional<FatNesting>> nestings = FindNestings(disk, findings);
    std::vector<FileSystemFinding> kept;
    for (size_t i = 0; i < findings.size(); ++i) {
        if (!nestings[i]) {
            kept.push_back(findings[i]);
            continue;
        }
        // Takes the full list and not `kept`, because the nestings were worked out on the full
        // list.
        say("--rebuild writes nothing for the FAT at sector " + Grouped(findings[i].fat1Lba) + ": it lies " +
            NestingText(*nestings[i], findings));
    }
    return kept;
}

}  // namespace

std::string RebuildRefusal(VirtualPc& pc, const MachineOptions& options) {
    if (!options.rebuild) return "";
    const BiosDisk& disk = ScannedDisk(pc, options);
    // A disk in no container format can be written to, so there is nothing to refuse.
    if (disk.storage.Format() == ContainerFormat::None) return "";
    return disk.storage.Path() + ": " + ContainerInWords(disk.storage.Format()) +
           " is read only, so --rebuild cannot write to it" + WAY_OUT +
           "; or convert it to a raw image and rebuild that: " + ConversionHint(disk.storage.Format(), disk.storage.Path());
}

// Gives back the run's own exit code when no rebuild is asked for or the run did not end well;
// otherwise the rebuild's result replaces it.
int RebuildAfterRun(VirtualPc& pc, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    const std::function<void(const std::string&)>& say) {
    if (!options.rebuild) return facts.exitCode;
    // A run that was stopped or failed may have found only part of the file systems, so nothing is
    // planned from it.
    if (facts.interrupted || facts.exitCode != 0 || !record.run) {
        const std::string code = std::to_string(facts.exitCode);
        const std::string end = facts.interrupted ? "was stopped" : "ended with exit code " + code;
        say("nothing was rebuilt: the run " + end);
        return facts.exitCode;
    }
    BiosDisk& disk = ScannedDisk(pc, options);
    // The search is kept in `facts`, so one made earlier is used again instead of being repeated.
    if (!facts.foundFileSystems) {  // not yet worked out for --file-systems or --recover
        facts.foundFileSystems = FindRunFileSystems(disk.storage, record, options);
    }
    const std::vector<FileSystemFinding> findings = OfTheDisk(disk.storage, *facts.foundFileSystems, say);
    const ChsGeometry chs{static_cast<uint32_t>(record.run->heads), static_cast<uint32_t>(record.run->sectorsPerTrack)};
    facts.rebuild = RunRebuild(disk, findings, chs, options.dryRun, say);
    // 1 stands for a refusal or an incomplete outcome, and 0 for the rest.
    return facts.rebuild->Failed() ? 1 : 0;
}

RebuildReport RunRebuild(BiosDisk& disk, const std::vector<FileSystemFinding>& findings, const ChsGeometry& chs,
                         bool dryRun, const std::function<void(const std::string&)>& say) {
    RebuildReport report;
    report.dryRun = dryRun;
    report.device = disk.storage.Path();
    report.plan = PlanRebuild(findings, {disk.storage.SectorCount(), chs, Seed()}, disk.storage);
    // Gives each planned write an outcome before anything reads one by index, also where Write is
    // not called or returns early.
    report.outcome.writes.resize(report.plan.writes.size());
    report.refusal = PlanRefusalText(report.plan.refusal);
    // With no writes planned the disk is not opened for writing, so no journal is named either.
    if (report.refusal.empty() && !dryRun && !report.plan.writes.empty()) Write(report, disk, say);
    // Catches a refusal by the plan as well as one set by Write; the comma only lets the line be
    // said before the report is returned.
    if (!report.refusal.empty()) return say(report.refusal), report;
    const std::vector<std::string> lines = RebuildLines(report);
    for (const std::string& line : lines) say(line);
    return report;
}

std::vector<std::string> RebuildLines(const RebuildReport& r) {
    std::vector<std::string> lines;
    // A refusal stands alone, since no line about the table or a file system would hold.
    if (!r.refusal.empty()) return {r.refusal};
    lines.push_back(TableLine(r));
    // Only a dry run shows the table; the heading is left out too when TableDump has nothing to
    // show.
    const std::vector<std::string> dump = r.dryRun ? TableDump(r) : std::vector<std::string>{};
    if (!dump.empty()) {
        lines.push_back("the partition table it would write, as sfdisk --dump prints it:");
        lines.insert(lines.end(), dump.begin(), dump.end());
    }
    for (size_t i = 0; i < r.plan.fileSystems.size(); ++i)
        lines.push_back(FileSystemLine(r, i));
    if (!r.outcome.Complete()) lines.push_back(FailureLine(r));
    return lines;
}

std::vector<std::string> TableDump(const RebuildReport& r) {
    const TablePlan& t = r.plan.table;
    // Without a kind or without rows there is no table to print, and callers take the empty list
    // as that.
    if (t.kind.empty() || t.rows.empty()) return {};
    const bool gpt = t.kind == "GPT";
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", t.mbrSignature);
    std::vector<std::string> lines = {gpt ? "label: gpt" : "label: dos", "label-id: " + (gpt ? GuidText(t.diskGuid) : id),
                                      "device: " + r.device, "unit: sectors"};
    // Only a GPT has usable bounds, so these two lines are left out for a DOS label.
    if (gpt) {
        lines.push_back("first-lba: " + std::to_string(t.firstUsable));
        lines.push_back("last-lba: " + std::to_string(t.lastUsable));
    }
    lines.push_back("sector-size: 512");
    lines.push_back("");
    for (const TableRow& row : t.rows) {
        // Two 64-bit numbers take at most 20 digits each, 53 characters with the words around
        // them, so 64 bytes hold the text.
        char place[64];
        std::snprintf(place, sizeof place, "start=%12llu, size=%12llu", static_cast<unsigned long long>(row.start),
                      static_cast<unsigned long long>(row.sectors));
        char type[8];
        std::snprintf(type, sizeof type, "%x", row.mbrType);
        // The partition's name is the device path with the number appended. An MBR type is plain
        // hexadecimal without a prefix, so type 12 prints "c"; a GPT row has its type GUID and its
        // own GUID instead.
        std::string line = r.device + std::to_string(row.number) + " : " + place + ", type=" +
                           (gpt ? GuidText(row.gptType) + ", uuid=" + GuidText(row.unique) : std::string(type));
        if (row.active) line += ", bootable";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace host
