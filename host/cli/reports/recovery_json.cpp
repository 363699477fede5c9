/*
 * Builds the listing, recovery and nesting objects from the results of reading a file system. The
 * listing and the recovery walk the same Recovery structure, but the recovery adds what became of
 * each file's bytes, the marked files and the totals. The small helpers above them turn enums into
 * fixed words and empty texts into null, so both objects word a left-out entry alike.
 */
#include "host/cli/reports/recovery_json.h"

#include "host/cli/recover/nesting_words.h"
#include "host/cli/recover/output_words.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

using json = nlohmann::ordered_json;

// Both branches are wrapped in json because the conditional operator needs one common type for
// null and text.
json TextOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// What the JSON says of a left-out entry beside its reason.
json DetailOf(const LeftOut& l) {
    // The error code is read only for a folder that could not be made; for the other reasons the
    // detail is l.other, null when empty.
    return TextOrNull(l.reason == LeftOutReason::FolderNotMade ? OutputErrorText(l.error) : l.other);
}

// These texts go into the report as they stand, so changing one changes what its readers match on.
const char* ReasonName(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::FolderReachedAgain: return "a folder reached again";
        case LeftOutReason::FolderUnreadable: return "a folder that cannot be read";
        case LeftOutReason::DeletedClustersInUse: return "a deleted file whose clusters are in use";
        case LeftOutReason::FolderNotMade: return "a folder that could not be made";
        case LeftOutReason::FolderChainBroken: return "a folder whose chain breaks";
        case LeftOutReason::FolderSectorsUnreadable: return "a folder with unreadable sectors";
    }
    // Reached only for a value outside the cases above; without a default, a compiler that checks
    // enum switches can point out a reason added later and not named here.
    return "";
}

// [from, to) byte ranges of the file read from sectors that could not be read.
json UnreadableBytes(const RecoveredFile& f) {
    json ranges = json::array();
    // Two numbers in braces become an array, not a key and its value: a range from 512 to 1024 is
    // written as [512,1024], which is 512 bytes as the end is exclusive.
    for (const auto& [from, to] : f.unreadableBytes) ranges.push_back({from, to});
    return ranges;
}

const char* KindName(NestingKind kind) {
    switch (kind) {
        case NestingKind::InsideFile: return "file";
        case NestingKind::InReusedSpace: return "reused_space";
        // Leaves the switch for the return below, which is also what a value outside the enum
        // would get.
        case NestingKind::InFreeSpace: break;
    }
    return "free_space";
}

}  // namespace

// Says nothing of bytes written, nor of marked files: an entry here gives the file's path, size,
// state and cross links.
json ListingJson(const Recovery& r) {
    json files = json::array(), leftOut = json::array();
    for (const RecoveredFile& f : r.files)
        files.push_back({{"path", f.path},
                         {"size", f.size},
                         {"modified", f.modified},
                         {"state", FileStateName(f.state)},
                         {"deleted", f.deleted},
                         {"from_short_entry", f.fromShortEntry},
                         {"cross_linked_with", TextOrNull(f.crossLinkedWith)},
                         {"cross_linked_with_folder", f.crossLinkedWithFolder}});
    // "detail" stays in the object as null when there is nothing to add to the reason.
    for (const LeftOut& l : r.leftOut)
        leftOut.push_back({{"path", l.path}, {"reason", ReasonName(l.reason)}, {"detail", DetailOf(l)}});
    return {{"error", TextOrNull(UnreadText(r.error))}, {"folders", r.folders}, {"left_out", leftOut}, {"files", files}};
}

json RecoveryJson(const Recovery& r, const std::string& folder) {
    json files = json::array(), marked = json::array(),
                           leftOut = json::array();
    // One pass fills both arrays, so "marked" keeps the order of "files".
    for (const RecoveredFile& f : r.files) {
        files.push_back({{"path", f.path},
                         {"size", f.size},
                         {"written", f.written},
                         {"left_out", f.leftOut},
                         {"state", FileStateName(f.state)},
                         {"marked", IsMarked(f)},
                         {"deleted", f.deleted},
                         {"from_short_entry", f.fromShortEntry},
                         {"cross_linked_with", TextOrNull(f.crossLinkedWith)},
                         {"cross_linked_with_folder", f.crossLinkedWithFolder},
                         {"unreadable_bytes", UnreadableBytes(f)},
                         {"error", TextOrNull(OutputErrorText(f.error))}});
        // The path is repeated outside "files" so that a reader gets the marked files without
        // filtering; the same IsMarked test sets the flag in the file's own object.
        if (IsMarked(f)) marked.push_back(f.path);
    }
    for (const LeftOut& l : r.leftOut)
        leftOut.push_back({{"path", l.path}, {"reason", ReasonName(l.reason)}, {"detail", DetailOf(l)}});
    // The file totals come from CountFiles, while the folder and byte totals are taken from the
    // Recovery itself.
    const RecoveryCounts c = CountFiles(r);
    // The base folder is joined with a plain slash to a name built from the first FAT's sector and
    // r.inside, so the path given is that of this file system's own folder.
    return {{"folder", folder + "/" + RecoveryFolderName(r.fat1Lba, r.inside)},
            {"files_recovered", c.files},
            {"deleted_files_recovered", c.deleted},
            {"folders", r.folders},
            {"bytes_planned", r.plannedBytes},
            {"bytes", r.bytes},
            {"bytes_left_out", r.bytesLeftOut},
            {"files_marked", c.marked},
            {"failed", c.notWritten},
            {"error", TextOrNull(UnreadText(r.error))},
            {"marked", marked},
            {"left_out", leftOut},
            {"files", files}};
}

json NestingJson(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings) {
    // nesting.outer must be a valid index into the same findings the nesting was worked out from,
    // and that finding must have its geometry set, since its type is read below without a test.
    const FileSystemFinding& outer = findings[nesting.outer];
    return {{"kind", KindName(nesting.kind)},
            {"file", nesting.kind == NestingKind::InsideFile ? json(nesting.file) : json(nullptr)},
            {"outer_fat1", outer.fat1Lba},
            {"outer_type", FatTypeName(outer.geometry->type)},
            {"text", NestingText(nesting, findings)}};
}

}  // namespace host
