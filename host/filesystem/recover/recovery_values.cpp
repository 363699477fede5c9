/*
 * Turns a recovery's outcome into what can be reported: a failed call's error, state names, and
 * totals from each file's state and flags.
 */
#include "host/filesystem/recover/recovery_values.h"

#include <cerrno>

namespace host {

// Call it before anything else can overwrite errno.
OutputError OutputSystemError() { return {OutputFailure::System, errno, {}}; }

const char* FileStateName(FileState state) {
    switch (state) {
        case FileState::Intact: return "intact";
        case FileState::ThroughDisputedEntry: return "through a disputed FAT entry";
        case FileState::ChainBroken: return "chain broken";
        case FileState::Truncated: return "truncated";
        case FileState::CrossLinked: return "cross-linked";
        case FileState::Unreadable: return "unreadable sectors";
        case FileState::NotWritten: return "not written";
    }
    return "";
}

bool IsMarked(const RecoveredFile& file) {
    return file.state != FileState::Intact || file.fromShortEntry || file.insideAnother;
}

RecoveryCounts CountFiles(const Recovery& r) {
    RecoveryCounts c;
    for (const RecoveredFile& f : r.files) {
        // Tested first, so a deleted file that failed counts only here; these three counts add up
        // to the number of files.
        if (!IsWritten(f)) ++c.notWritten;
        else if (f.deleted) ++c.deleted;
        else ++c.files;
        // Overlaps the three: a NotWritten file is marked too.
        if (IsMarked(f)) ++c.marked;
    }
    return c;
}

}  // namespace host
