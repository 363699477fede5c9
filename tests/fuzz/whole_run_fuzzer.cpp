// Whole runs in process: the input chooses a disk, its content, its faults, how it is
// stored (read ahead, a split raw set), the faults of a repair's writes and journal
// (short appends, failed syncs, a full file system that comes and goes), the path to it
// (BIOS, ATA, or both for a comparison) and the command tail; every run is held to the
// oracles below, a repair's among them that its journal restores the disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "host/pc/program_exit.h"
#include "host/pc/run_program.h"
#include "host/cli/restore/restore_lines.h"
#include "host/storage/journal_restore.h"
#include "hooked/fault_plan.h"
#include "report_checks.h"
#include "run_setup.h"
#include "scenario.h"
#include "scratch_path.h"

namespace fuzzing {

namespace {

constexpr char REPAIR_HEADER[] = "*** Will attempt FAT repair if needed and possible. ***";
constexpr uint8_t FDISK_FILL = 0xF6;

struct Run {
    std::string report;
    int code = -1;
    bool lockAsked = false;
    bool lockGranted = false;
    bool openedForWriting = false;
};

constexpr faults::Point WRITER_POINTS[] = {faults::Point::JournalFull, faults::Point::JournalSync,
                                           faults::Point::JournalDone, faults::Point::DiskEio,
                                           faults::Point::DiskNoSpace};

faults::Plan WriterPlan(const Scenario& s) {
    faults::Plan plan;
    for (const WriterFault& f : s.writerFaults)
        plan.push_back({WRITER_POINTS[f.point % std::size(WRITER_POINTS)], 1u + f.write % 16u});
    return plan;
}

// QUORVAN_FUZZ_SHOW set: every run's tail, exit code and report go to standard error.
Run RunOn(host::VirtualPc& pc, const std::string& tail) {
    pc.commandTail = tail;
    // As the program does: a disk that must stay unwritten ends the run at its lock.
    pc.Dos().onLock = [](const host::BiosDisk&, const host::WriteOpening& opening) {
        if (opening.access == host::WriteAccess::Refused) throw host::ProgramExit{1};
    };
    Run run;
    run.code = host::RunProgram(pc);
    run.report = pc.output;
    if (std::getenv("QUORVAN_FUZZ_SHOW") != nullptr)
        std::fprintf(stderr, "tail '%s', exit %d:\n%s\n", tail.c_str(), run.code, run.report.c_str());
    run.lockAsked = !pc.Dos().Locks().empty();
    for (const host::LockRequest& lock : pc.Dos().Locks()) run.lockGranted |= lock.granted;
    for (const host::BiosDisk& d : pc.Bios().Disks()) run.openedForWriting |= d.storage.Writable();
    return run;
}

bool IsFdiskFill(const Sector& s) {
    for (uint8_t b : s)
        if (b != FDISK_FILL) return false;
    return true;
}

std::string Quoted(const Run& run, const std::string& tail) {
    return "tail '" + tail + "', exit " + std::to_string(run.code) + ", report:\n" + run.report;
}

void CheckReport(const Run& run, const std::string& tail, bool ata) {
    const std::string where = Quoted(run, tail);
    Require(run.code == 0 || run.code == 1 || (ata && run.code == 3), "exit code 0, 1 or 3 (3 on ATA only)", where);
    Require(EveryLineEndsInCrLf(run.report), "every line ends in CR LF", where);
    if (const auto g = DiskLineGeometry(run.report))
        Require(g->cylinders >= 1 && g->heads >= 1 && g->sectors >= 1, "a disk line names a usable geometry", where);
    for (const ResultRow& row : ResultRows(run.report)) {
        Require(row.size >= 0, "no row of a negative size", where);
        Require(row.good >= 0 && row.repairable >= 0 && row.bad >= 0 &&
                    row.good + row.repairable + row.bad == row.size,
                "a row counts each of its pairs once", where);
    }
}

// A repair writes only the two copies of the FAT it examined, each changed sector now
// holding its twin's content, never fdisk's filler; REPAIR mends only filled sectors,
// TWINFIX writes only copy 1; the count it prints is the count of changed sectors.
void CheckRepair(const Run& run, const std::string& tail, const MemoryDisk& disk, bool twinfix) {
    const std::string where = Quoted(run, tail);
    const std::set<uint64_t> changed = disk.ChangedSectors();
    const auto repaired = SectorsRepaired(run.report);
    if (!repaired) {
        Require(changed.empty() && !run.lockGranted && !run.openedForWriting, "a refused repair neither locks nor writes",
                where);
        return;
    }
    Require(*repaired == static_cast<int64_t>(changed.size()), "'Sectors repaired' counts the changed sectors",
            where + "\nchanged sectors: " + std::to_string(changed.size()));
    if (changed.empty()) return;
    const auto g = DiskLineGeometry(run.report);
    const auto rows = ResultRows(run.report);
    Require(g && rows.size() == 1, "a repair follows one examined row", where);
    const ResultRow& row = rows[0];
    const int64_t fat1 = (row.cylinder * g->heads + row.head) * g->sectors + row.sector - 1;
    const int64_t size = row.size;
    for (uint64_t lba : changed) {
        const int64_t k = static_cast<int64_t>(lba);
        const bool inCopy1 = k >= fat1 && k < fat1 + size;
        const bool inCopy2 = k >= fat1 + size && k < fat1 + 2 * size;
        const std::string sector = where + "\nsector " + std::to_string(lba);
        Require(inCopy1 || inCopy2, "a repair writes only sectors of the two copies", sector);
        Require(!twinfix || inCopy1, "TWINFIX writes only copy 1", sector);
        const uint64_t twin = static_cast<uint64_t>(inCopy1 ? k + size : k - size);
        Require(disk.Read(lba) == disk.Planted(twin) && disk.Read(twin) == disk.Planted(twin),
                "a repaired sector takes its twin's content", sector);
        Require(!IsFdiskFill(disk.Read(lba)), "a repair never writes fdisk's filler", sector);
        Require(twinfix || IsFdiskFill(disk.Planted(lba)), "REPAIR rewrites only filled sectors", sector);
    }
}

void CheckWrites(const Run& run, const std::string& tail, const MemoryDisk& disk) {
    const std::vector<std::string> words = TailWords(tail);
    const bool repairAsked = words.size() == 6 && (words[5] == "REPAIR" || words[5] == "TWINFIX");
    const bool repairHeader = run.report.find(REPAIR_HEADER) != std::string::npos;
    if (repairAsked && repairHeader) return CheckRepair(run, tail, disk, words[5] == "TWINFIX");
    Require(!run.lockAsked && !run.openedForWriting && disk.ChangedSectors().empty(),
            "a scan or examination never writes nor opens a disk for writing", Quoted(run, tail));
}

// The undo journal of a repair, restored onto the disk, gives back the disk as it was.
void CheckUndo(const std::string& journal, const MemoryDisk& disk) {
    if (!std::filesystem::exists(journal)) return;
    host::RestoreRun restore;
    const bool restored = host::RestoreFromJournal(journal, disk.Path(), false, restore);
    std::filesystem::remove(journal);
    if (std::getenv("QUORVAN_FUZZ_SHOW") != nullptr)
        std::fprintf(stderr, "undo journal restored: %d %s\n", restored,
                     host::RestoreError(restore, journal, disk.Path(), false).c_str());
    Require(restored && disk.ChangedSectors().empty(), "the undo journal of a repair gives back the disk",
            host::RestoreError(restore, journal, disk.Path(), false));
}

// The same disk with the same unreadable sectors, reached through the BIOS or through
// the ATA ports in the same geometry, gives the same report below the disk line.
void CheckSamePaths(const Run& bios, const Run& ata) {
    Require(bios.code == ata.code && AfterDiskLine(bios.report) == AfterDiskLine(ata.report),
            "the BIOS and the ATA path report alike", "BIOS:\n" + bios.report + "\nATA:\n" + ata.report);
}

}  // namespace

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    Scenario scenario;
    ByteReader reader(data, size);
    Exchange(reader, scenario);
    RunSetup setup(std::move(scenario));

    Run bios, ata;
    if (setup.OnBios()) {
        auto pc = setup.BiosPc();
        if (pc == nullptr) return 0;
        // A repair writes through an undo journal, as the program's repairs do.
        const std::string journal = ScratchPath("undo");
        pc->Bios().Disks()[0].undo = {true, journal};
        faults::InstallPlan(WriterPlan(setup.Scene()));
        bios = RunOn(*pc, setup.BiosTail());
        faults::InstallPlan({});
        CheckReport(bios, setup.BiosTail(), false);
        CheckWrites(bios, setup.BiosTail(), setup.Disk());
        pc.reset();  // closes the journal with its end record
        CheckUndo(journal, setup.Disk());
    }
    if (setup.OnAta()) {
        auto pc = setup.AtaPc();
        if (pc == nullptr) return 0;
        ata = RunOn(*pc, setup.AtaTail());
        CheckReport(ata, setup.AtaTail(), true);
        CheckWrites(ata, setup.AtaTail(), setup.Disk());
    }
    if (setup.OnBios() && setup.OnAta()) CheckSamePaths(bios, ata);
    return 0;
}
