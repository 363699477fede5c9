/*
 * Turns a RebuildReport into one JSON object. The plan's file systems, writes, neighbours and
 * table rows each become an array first, and the return statement then sets these beside the
 * run-wide values. A value that does not apply is written as null instead of being dropped, so a
 * reader finds the same keys in every report.
 */
#include "host/cli/reports/rebuild_json.h"

#include <cstring>

#include "host/cli/rebuild/rebuild_words.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/rebuild/partition_types.h"

namespace host {

using json = nlohmann::ordered_json;

json RebuildJson(const RebuildReport& r) {
    // Made as an array from the start: a default json is null, and an empty plan would then give
    // null instead of [].
    json fileSystems = json::array();
    for (const FileSystemPlan& fs : r.plan.fileSystems) {
        // Type, start and sectors are null together when there is no geometry; the conditionals
        // below also keep the empty optional from being dereferenced.
        const bool pinned = fs.geometry.has_value();
        json notes = json::array();
        for (const FileSystemNote& note : fs.notes) notes.push_back(NoteText(note));
        fileSystems.push_back({{"fat1", fs.fat1Lba},
                               {"type", pinned ? json(FatTypeName(fs.geometry->type)) : json(nullptr)},
                               {"start", pinned ? json(fs.geometry->start) : json(nullptr)},
                               {"sectors", pinned ? json(fs.geometry->sectors) : json(nullptr)},
                               {"skipped", fs.Rebuilt() ? json(nullptr) : json(SkipText(fs.skip))},
                               {"notes", notes}});
    }
    json writes = json::array();
    // Plan and outcome are matched by position, so outcome.writes must hold an entry for each
    // planned write, also for one that was not attempted.
    for (size_t i = 0; i < r.plan.writes.size(); ++i) {
        const SectorWrite& w = r.plan.writes[i];
        const WriteOutcome& o = r.outcome.writes[i];
        // A write that was not attempted and has error 0 shows written false with a null error,
        // which tells it from a failed one, whose error carries the errno text.
        writes.push_back({{"lba", w.lba},
                          {"why", WhyText(w)},
                          {"file_system", w.fileSystem < 0 ? json(nullptr) : json(w.fileSystem)},
                          {"written", o.attempted && o.error == 0},
                          {"verified", o.verified},
                          {"error", o.error == 0 ? json(nullptr) : json(std::strerror(o.error))}});
    }
    json neighbours = json::array();
    for (const NeighbourPlan& n : r.plan.neighbours)
        neighbours.push_back({{"start", n.start},
                              {"sectors", n.sectors},
                              {"type", n.type.empty() ? json(nullptr) : json(n.type)},
                              {"from_table_entry", n.sized}});
    const TablePlan& t = r.plan.table;
    json partitions = json::array();
    // The JSON type of "type" depends on the table: GUID text for GPT, otherwise the row's mbrType
    // value, so a reader looks at "kind" first.
    for (const TableRow& row : t.rows)
        partitions.push_back({{"number", row.number},
                              {"start", row.start},
                              {"sectors", row.sectors},
                              {"type", t.kind == "GPT" ? json(GuidText(row.gptType)) : json(row.mbrType)}});
    return {{"dry_run", r.dryRun},
            {"refusal", r.refusal.empty() ? json(nullptr) : json(r.refusal)},
            {"table",
             {{"kind", t.kind.empty() ? json(nullptr) : json(t.kind)},
              {"note", TableNoteText(t)},
              {"entries_added", t.added},
              {"partitions", partitions}}},
            {"file_systems", fileSystems},
            {"neighbours", neighbours},
            {"writes", writes},
            {"undo_journal", r.journal.empty() ? json(nullptr) : json(r.journal)},
            {"complete", !r.Failed()}};
}

}  // namespace host
