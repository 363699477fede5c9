/*
 * Assembles the whole JSON report from two sources: the record of what the examined program
 * reported, and the facts the host gathered around it. `JsonReport` sets the top-level keys and
 * calls one helper for each part: disk, FAT rows, examination and repair pass. Rows are joined to
 * file systems by the sector of copy 1, so the file system search, listing and recovery must have
 * stored their results in the facts first. What does not apply is mostly written as null, so that
 * the keys stay the same from run to run.
 */
#include "host/cli/reports/json_report.h"

#include <cctype>

#include "host/cli/reports/finding_json.h"
#include "host/cli/reports/rebuild_json.h"
#include "host/cli/reports/version.h"

namespace host {

namespace {

using json = nlohmann::ordered_json;
using platform::RunMode;

// The repair modes also come out as "examination"; the separate "repair" key tells them apart.
const char* ModeName(RunMode mode) { return mode == RunMode::Scan ? "scan" : "examination"; }

// Null for the modes that do not repair, which `JsonReport` also uses as its test for a repairing
// run.
json RepairName(RunMode mode) {
    if (mode == RunMode::Repair) return "REPAIR";
    if (mode == RunMode::Twinfix) return "TWINFIX";
    return nullptr;
}

const char* SignatureName(platform::SignatureCode code) {
    switch (code) {
        case platform::SignatureCode::Ok: return "OK";
        case platform::SignatureCode::NoSignature: return "NB";
        case platform::SignatureCode::NotRead: return "NR";
    }
    return "";
}

// A sector by its number and by cylinder, head and sector over the run's geometry.
json Location(int64_t lba, const platform::RunNote& run) {
    // The place depends on the run's heads and sectors per track, so the same sector can have
    // another cylinder and head in another run.
    const RunPlace place = PlaceOf(lba, run);
    return {{"lba", lba}, {"cylinder", place.cylinder}, {"head", place.head}, {"sector", place.sector}};
}

// The states of a FAT's pairs as runs: the first pair (0-based), how many, their state.
json PairStates(const PairRuns& pairs) {
    // Made an array at the start so that no runs gives [] and not null.
    json runs = json::array();
    pairs.EachRun([&](const PairRun& r) {
        runs.push_back({{"first", r.first}, {"count", r.count}, {"state", PairClassName(r.state)}});
    });
    return runs;
}

// `None` leaves the switch and becomes null, the value for a row that was not left out.
json LeftOutName(platform::LeftOutReason reason) {
    switch (reason) {
        case platform::LeftOutReason::None: break;
        case platform::LeftOutReason::NoSecondCopy: return "no_second_copy";
        case platform::LeftOutReason::InvalidEntries: return "invalid_entries";
        case platform::LeftOutReason::NotFatShaped: return "not_fat_shaped";
    }
    return nullptr;
}

// A row of the table; a candidate without a second copy has null for all but copy 1, and
// one whose entries were found invalid before any comparison null for the counts.
json Row(const platform::FatRowNote& row, const PairRuns& pairs, const platform::RunNote& run, const RunFacts& facts) {
    // The value is built before this chooses, so it replaces fields of a missing second copy after
    // the fact.
    const auto found = [&](const json& value) { return row.secondFound ? value : json(nullptr); };
    // Counts and pair states need a comparison, and a row with invalid entries never reached one.
    // Such a row still shows its second copy and size, but null for "good", "repairable", "bad"
    // and "pairs".
    const bool compared = row.secondFound && row.leftOut != platform::LeftOutReason::InvalidEntries;
    const auto counted = [&](int32_t count) { return compared ? json(count) : json(nullptr); };
    json r = {{"copy1", Location(row.fat1Start, run)},
            {"copy2", found(row.secondFound ? Location(row.fat2Start, run) : json(nullptr))},
            {"size", found(row.fatSize)},
            {"good", counted(row.goodCount)},
            {"repairable", counted(row.repairableCount)},
            {"bad", counted(row.badCount)},
            {"pairs", compared ? PairStates(pairs) : json(nullptr)},
            {"second_found", row.secondFound},
            {"printed", row.printed},
             {"left_out", LeftOutName(row.leftOut)}};
    // A row gets a "filesystem" key only if it was printed, a run entry exists for its first
    // sector and the findings were kept. Without a file system search the key is absent, not null.
    if (const auto f = facts.fileSystemRuns.find(static_cast<uint64_t>(row.fat1Start));
        f != facts.fileSystemRuns.end() && row.printed && facts.foundFileSystems) {
        // The full list is passed on as well, because a nesting refers to its outer file system by
        // index in it.
        const std::vector<FileSystemFinding>& findings = *facts.foundFileSystems;
        for (const FileSystemFinding& finding : findings)
            if (finding.fat1Lba == f->first) r["filesystem"] = FileSystemJson(finding, f->second, findings, facts.recoverDir);
    }
    return r;
}

// "raw", or the container's name in lower case: "ewf", "vmdk", "qcow", "split-raw", ...
std::string ContainerKey(ContainerFormat format) {
    // Handled before the name is asked for, since a plain image has no container to name.
    if (format == ContainerFormat::None) return "raw";
    std::string key = ContainerName(format);
    // The cast to unsigned char is needed because `tolower` is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : key) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// `disk` may be null, and the keys after the first three depend on how the disk was reached:
// "bios_geometry" for a BIOS run, "ata_lba" and "kdheads" for an ATA one.
json Geometry(const platform::RunNote& run, const RunFacts& facts, const AttachedDisk* disk) {
    json g = {{"cylinders", run.cylinders}, {"heads", run.heads}, {"sectors_per_track", run.sectorsPerTrack}};
    if (IsBiosRun(run)) {
        g["source"] = run.biosExtensions ? "bios+edd" : "bios";
        // "option" needs a known disk whose geometry was given; otherwise "size" is written.
        g["bios_geometry"] = disk != nullptr && disk->chsGiven ? "option" : "size";
    } else {
        g["source"] = "ata-identify";
        g["ata_lba"] = run.ataLbaMode;
        g["kdheads"] = facts.kdheads ? json(*facts.kdheads) : json(nullptr);
    }
    return g;
}

json Disk(const platform::RunNote& run, const RunFacts& facts) {
    // Null when no attached disk matches the run. Path, size, container and offset are then null,
    // while the geometry and examined sectors still come from the run.
    const AttachedDisk* disk = DiskOf(run, facts);
    return {{"argument", facts.commandWords.empty() ? "" : facts.commandWords[0]},
            {"kind", IsBiosRun(run) ? "bios" : "ata"},
            {"path", disk != nullptr ? json(disk->path) : json(nullptr)},
            {"sectors", disk != nullptr ? json(disk->sectors) : json(nullptr)},
            {"container", disk != nullptr ? json(ContainerKey(disk->container)) : json(nullptr)},
            {"offset", disk != nullptr ? json(disk->offset) : json(nullptr)},
            {"sectorsize", 512},
            {"geometry", Geometry(run, facts, disk)},
            {"examined_sectors", run.examinedSectors}};
}

json Examination(const platform::ExaminationNote& e) {
    return {{"signature_fat1", SignatureName(e.fat1Signature)},
            {"signature_fat2", SignatureName(e.fat2Signature)},
            {"looks_like_fat1", e.looksLikeFat1Count},
            {"looks_like_fat2", e.looksLikeFat2Count}};
}

json RepairPass(const RunRecord& record) {
    json writes = json::array();
    // Counts the writes that did not succeed; "written" is the remainder. Five writes with two
    // failures give 3 written and 2 failed.
    int failed = 0;
    for (const platform::SectorWriteNote& w : record.writes) {
        writes.push_back({{"lba", w.lba}, {"copy", w.copy}, {"written", w.written}});
        if (!w.written) ++failed;
    }
    return {{"writes", writes},
            {"written", static_cast<int>(record.writes.size()) - failed},
            {"failed", failed},
            {"repaired", record.repairedCount ? json(*record.repairedCount) : json(nullptr)}};
}

}  // namespace

// Call this once the run's facts are final: the exit code, the interruption flag and the file
// system results are copied as they stand.
json JsonReport(const RunRecord& record, const RunFacts& facts) {
    json report = {{"format", JSON_FORMAT}, {"version", PROGRAM_VERSION}, {"command_words", facts.commandWords}};
    // Tests `record.run` first, as the mode can be read only when a run was recorded.
    const bool repairing = record.run && RepairName(record.run->mode) != nullptr;
    report["mode"] = record.run ? json(ModeName(record.run->mode)) : json(nullptr);
    report["repair"] = record.run ? RepairName(record.run->mode) : json(nullptr);
    report["deep"] = facts.deepScan;
    report["disk"] = record.run ? Disk(*record.run, facts) : json(nullptr);
    report["unit"] = "sectors";
    // Stays an empty array without a run, because a row's places cannot be worked out without the
    // run's geometry.
    json rows = json::array();
    if (record.run)
        for (size_t i = 0; i < record.rows.size(); ++i)
            rows.push_back(Row(record.rows[i], RowPairs(record, i), *record.run, facts));
    report["fats"] = rows;
    report["unreadable_candidates"] = record.unreadableCount ? json(*record.unreadableCount) : json(nullptr);
    report["examination"] = record.examination ? Examination(*record.examination) : json(nullptr);
    // A repairing run shows its pass only if it left a repaired count or at least one write; one
    // that ended before either gets null.
    report["repair_pass"] = repairing && (record.repairedCount || !record.writes.empty()) ? RepairPass(record)
                                                                                          : json(nullptr);
    report["undo_journal"] = facts.undoJournal.empty() ? json(nullptr) : json(facts.undoJournal);
    // Added only when there is a rebuild, unlike the neighbouring keys, which are always present.
    if (facts.rebuild) report["rebuild"] = RebuildJson(*facts.rebuild);
    report["interrupted"] = facts.interrupted;
    report["exit_code"] = facts.exitCode;
    // The single outer key has to stay first and keep this name: `JsonFile` knows an earlier
    // report by its opening text, which includes it.
    return {{"quorvan", report}};
}

}  // namespace host
