/*
 * Puts the outcome of opening a disk for writing, and of its writes, into words; an empty string
 * means there is nothing to say. The disk's list of write failures holds two kinds: real errors,
 * and writes never made because the journal had failed, marked JOURNAL_STOPPED. WriteFailureNotice
 * tells the first kind and JournalFailureNotice counts the second, so a stopped write is not
 * reported as a disk error.
 */
#include "host/cli/notices/run_notices.h"

#include "host/bytes/number_text.h"
#include "host/cli/notices/storage_words.h"
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr size_t LISTED_FAILURES = 10;  // sectors named; the rest are counted

std::string UndoCommand(const std::string& journal, const std::string& disk) {
    return "quorvan --restore " + journal + " --disk " + disk;
}

size_t StoppedByJournal(const BiosDisk& disk) {
    return static_cast<size_t>(std::count_if(disk.writeFailures.begin(), disk.writeFailures.end(),
                                             [](const WriteFailure& f) { return f.error == JOURNAL_STOPPED; }));
}

}  // namespace

std::string LockNotice(const BiosDisk& disk, const WriteOpening& opening) {
    const DiskStack& storage = disk.storage;
    switch (opening.access) {
        case WriteAccess::Granted:
            // Write access without a journal path means no journal was made, so there is no undo
            // command to offer.
            if (opening.journalPath.empty()) return "";
            return "undo journal " + opening.journalPath + " (undo with: " +
                   UndoCommand(opening.journalPath, storage.Path()) + ")";
        case WriteAccess::Refused:
            // A container gets the conversion command here; the journal options in the other
            // answer are for a disk without a container format.
            if (storage.Format() != ContainerFormat::None)
                return StorageErrorText(opening.reason) + ", so nothing was repaired; convert it to raw first: " +
                       ConversionHint(storage.Format(), storage.Path());
            return StorageErrorText(opening.reason) + "; nothing was written (--undo FILE puts it elsewhere, --no-undo writes without one)";
        // DeniedNotice words this case; the empty answer keeps it from being told here as well.
        case WriteAccess::Denied: break;
    }
    return "";
}

std::string DeniedNotice(const WriteOpening& opening) {
    return "the disk could not be opened for writing, nothing was written: " + StorageErrorText(opening.reason);
}

std::string WriteFailureNotice(const BiosDisk& disk) {
    std::vector<WriteFailure> failures;
    // The marker is filtered out before strerror sees the error numbers, and the count in the
    // message then covers real failures alone.
    for (const WriteFailure& f : disk.writeFailures)
        if (f.error != JOURNAL_STOPPED) failures.push_back(f);
    if (failures.empty()) return "";
    std::string text = Grouped(failures.size()) + " of " + Grouped(disk.writesTried) +
                       " writes to " + disk.storage.Path() + " failed:";
    // With 12 failures, ten sectors are named and the text ends in ", and 2 more".
    for (size_t i = 0; i < failures.size() && i < LISTED_FAILURES; ++i)
        text += std::string(i == 0 ? " " : ", ") + "sector " + Grouped(failures[i].lba) + " (" +
                std::strerror(failures[i].error) + ")";
    if (failures.size() > LISTED_FAILURES)
        text += ", and " + Grouped(failures.size() - LISTED_FAILURES) + " more";
    return text;
}

std::string JournalFailureNotice(const BiosDisk& disk) {
    const UndoJournal* journal = disk.storage.Journal();
    if (journal == nullptr || journal->Failure() == 0) return "";
    const int error = journal->Failure();
    std::string why = "the undo journal " + journal->Path();
    // The sync test comes first: a sync that failed for lack of space would otherwise be told as a
    // failed write to a full file system.
    if (journal->FailedInSync()) why += " could not be made durable (";
    else if (error == ENOSPC || error == EDQUOT) why += " could not be written: its file system is full (";
    else why += " could not be written (";
    why += std::string(std::strerror(error)) + ")";
    const size_t stopped = StoppedByJournal(disk);
    // Both kinds of failure are subtracted, since neither reached the disk. With 8 writes tried
    // and 3 stopped by the journal, 5 were written, and the last sentence reads "3 of 8 sectors
    // were not written; the 5 written are undone with". The list must not be longer than
    // writesTried, or the difference wraps.
    const uint64_t written = disk.writesTried - disk.writeFailures.size();
    if (stopped == 0)  // its last records: after every write was made
        return why + " after the last write; all " + Grouped(written) + " sectors were written and are undone with: " +
               UndoCommand(journal->Path(), disk.storage.Path());
    return why + "; writing stopped there, " + Grouped(stopped) + " of " + Grouped(disk.writesTried) +
           " sectors were not written; the " + Grouped(written) + " written are undone with: " +
           UndoCommand(journal->Path(), disk.storage.Path());
}

}  // namespace host
