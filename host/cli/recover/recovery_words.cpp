/*
 * Turns the result of one file system's recovery or listing into lines for standard error. Both
 * public functions name the file system first and return one line alone when its files could not
 * be read. Otherwise they build a summary and hand the exceptions to `Listed`, which prints a
 * limited number and counts the rest. An empty text from a text function is the signal that an
 * item needs no line, which is how unmarked files drop out.
 */
#include "host/cli/recover/recovery_words.h"

#include <ctime>

#include "host/bytes/number_text.h"
#include "host/cli/recover/nesting_words.h"
#include "host/cli/recover/output_words.h"
#include "host/filesystem/find/inference.h"

namespace host {

namespace {

// Applies to each call of `Listed`, so marked files and left-out entries have ten lines each.
constexpr size_t LISTED_ON_STDERR = 10;

// Why a file is marked: its state and what goes with it.
std::string MarkText(const RecoveredFile& f) {
    // An intact file starts with empty text, and the steps below test for that to decide on a
    // separator or a fallback.
    std::string text = f.state == FileState::Intact ? "" : FileStateName(f.state);
    if (f.state == FileState::CrossLinked) text += std::string(f.crossLinkedWithFolder ? " with the folder " : " with ") + f.crossLinkedWith;
    if (f.error.Any()) text += ": " + OutputErrorText(f.error);
    // The comma goes in only when a state or an error already stands before it.
    if (f.fromShortEntry) text += std::string(text.empty() ? "" : ", ") + "read from its short entry, which the reader did not list";
    // Lying inside another file system is given as the reason only when nothing more specific was
    // found.
    if (f.insideAnother && text.empty()) text = "its FAT lies inside another file system";
    return text;
}

// `other` changes meaning with the reason: the folder met before for `FolderReachedAgain`, the
// cause of the failure for `FolderUnreadable`. Likewise `count` is clusters for a broken chain and
// sectors for an unreadable one.
std::string LeftOutText(const LeftOut& l) {
    switch (l.reason) {
        case LeftOutReason::FolderReachedAgain: return "the folder " + l.other + " again, not walked a second time";
        case LeftOutReason::DeletedClustersInUse: return "deleted, its clusters now in use";
        case LeftOutReason::FolderUnreadable: return "a folder that cannot be read: " + l.other;
        case LeftOutReason::FolderNotMade: return "its folder could not be made: " + OutputErrorText(l.error);
        case LeftOutReason::FolderChainBroken:
            return "its chain breaks after " + Counted(l.count, "cluster", "clusters") + ": the entries past " +
                   (l.count == 1 ? "it" : "them") + " are lost";
        case LeftOutReason::FolderSectorsUnreadable:
            return Counted(l.count, "sector", "sectors") + " of it could not be read: the entries there are lost";
    }
    return "";
}

// Up to ten lines "what: path: text", then how many more the JSON report holds.
template <typename Item, typename Path, typename Text>
void Listed(std::vector<std::string>& lines, const std::string& what, const std::vector<Item>& items, Path path, Text text) {
    // `all` counts the items that have a text, `shown` those given a line. With 13 such items, ten
    // lines are added and the last line says "3 more".
    size_t shown = 0, all = 0;
    for (const Item& item : items) {
        // Items with empty text are skipped before counting, so they do not swell the "more"
        // figure.
        if (text(item).empty()) continue;
        // The comma operator keeps `++shown` under the condition together with the added line.
        if (++all <= LISTED_ON_STDERR) lines.push_back(what + ": " + path(item) + ": " + text(item)), ++shown;
    }
    if (all > shown) lines.push_back(what + ": " + Grouped(all - shown) + " more, each in the JSON report (--json)");
}

// The finding must have a geometry, since it is read unchecked. The listing and recovery loops
// skip findings without one before they ask for lines.
std::string FileSystemName(const FileSystemFinding& f) {
    return std::string(FatTypeName(f.geometry->type)) + " at sector " + Grouped(f.fat1Lba);
}

// A modification time as `ls -l --time-style=long-iso` gives it, in local time.
std::string TimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    // When the time cannot be converted, `text` keeps its empty start value and the line shows no
    // time.
    if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

std::vector<std::string> ListingLines(const FileSystemFinding& f, const Recovery& r) {
    const std::string what = FileSystemName(f);
    // The counts say nothing when the file system could not be read, so the error line stands
    // alone.
    if (r.error.Any()) return {what + ": its files could not be read: " + UnreadText(r.error)};
    std::vector<std::string> lines;
    size_t marked = 0;
    for (const RecoveredFile& x : r.files) {
        std::string line = what + ": " + x.path + ": " + Counted(x.size, "byte", "bytes") + ", " + TimeText(x.modified) +
                           ", " + FileStateName(x.state);
        if (x.state == FileState::CrossLinked) line += std::string(x.crossLinkedWithFolder ? " with the folder " : " with ") + x.crossLinkedWith;
        if (x.fromShortEntry) line += ", read from its short entry";
        if (x.deleted) line += ", deleted";
        lines.push_back(line);
        // Counted here from the files themselves; the listing line shows the state but not that
        // the file is marked.
        marked += IsMarked(x) ? 1 : 0;
    }
    // The summary follows the files, while `RecoveryLines` puts it first. Unlike the left-out
    // entries below, the files above it are not cut at ten.
    lines.push_back(what + ": " + Counted(r.files.size(), "file", "files") + " and " + Counted(r.folders, "folder", "folders") +
                    " listed, " + Counted(marked, "file", "files") + " marked, " +
                    Counted(r.leftOut.size(), "entry", "entries") + " left out");
    Listed(lines, "left out", r.leftOut, [](const LeftOut& x) { return x.path; }, LeftOutText);
    return lines;
}

std::vector<std::string> RecoveryLines(const FileSystemFinding& f, const Recovery& r, const std::string& folder) {
    const std::string what = FileSystemName(f);
    if (r.error.Any()) return {what + ": its files could not be read: " + UnreadText(r.error)};
    // The file counts come from `CountFiles`, while folders and bytes are taken from the recovery
    // itself.
    const RecoveryCounts c = CountFiles(r);
    // The folder is rebuilt from `r.fat1Lba` and `r.inside` through `RecoveryFolderName`: sector
    // 63 gives "63", or "63.inside" for a nested FAT.
    std::string line = what + ": " + Counted(c.files, "file", "files") + " and " + Counted(r.folders, "folder", "folders") +
                       " recovered into " + folder + "/" + RecoveryFolderName(r.fat1Lba, r.inside) + ", " +
                       Counted(r.bytes, "byte", "bytes") + ", " + Counted(c.marked, "file", "files") + " marked";
    if (r.inside) line += " (its FAT lies inside another file system)";
    if (c.deleted > 0) line += ", " + Counted(c.deleted, "deleted file", "deleted files");
    if (c.notWritten > 0) line += "; " + Grouped(c.notWritten) + " could not be written";
    std::vector<std::string> lines = {line};
    if (r.bytesLeftOut > 0)
        lines.push_back(what + ": " + Counted(r.bytesLeftOut, "byte", "bytes") +
                        " of cross-linked files not written a second time: each cluster is copied once");
    // Gives the full number, since the list of left-out entries further down stops at ten.
    if (!r.leftOut.empty()) lines.push_back(what + ": " + Counted(r.leftOut.size(), "entry", "entries") + " left out");
    // Every file is passed in, and the empty text for an unmarked one makes `Listed` pass over it.
    Listed(lines, "marked", r.files, [](const RecoveredFile& x) { return x.path; },
           [](const RecoveredFile& x) { return IsMarked(x) ? MarkText(x) : std::string(); });
    Listed(lines, "left out", r.leftOut, [](const LeftOut& x) { return x.path; }, LeftOutText);
    return lines;
}

}  // namespace host
