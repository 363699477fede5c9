/*
 * Maps each failure value to a phrase that callers put after a path or a file system's name.
 * Neither function ends the phrase or names its subject, and an empty string means there was no
 * failure.
 */
#include "host/cli/recover/output_words.h"

#include <cstring>

#include "host/bytes/number_text.h"
#include "host/cli/notices/storage_words.h"

namespace host {

std::string OutputErrorText(const OutputError& e) {
    switch (e.failure) {
        case OutputFailure::None: return "";
        // `errnum` is the error number kept in the value, so later calls that change errno do not
        // alter the text.
        case OutputFailure::System: return std::strerror(e.errnum);
        case OutputFailure::NamesTaken: return "too many entries of that name";
        case OutputFailure::TopUnmade: return "cannot make " + e.path + ": " + std::strerror(e.errnum);
        case OutputFailure::TopUnopened: return e.path + " is not a folder that can be opened: " + std::strerror(e.errnum);
        case OutputFailure::TopNotEmpty: return e.path + " is not empty: --recover takes a new or empty folder";
        case OutputFailure::BeyondDiskEnd: return "its clusters lie beyond the disk's end";
        case OutputFailure::NothingWritten: return "nothing could be written";
    }
    return "";
}

std::string UnreadText(const FileSystemUnread& u) {
    switch (u.failure) {
        case UnreadFailure::None: return "";
        case UnreadFailure::NotPinnedDown: return "its geometry is not pinned down";
        case UnreadFailure::FewClusters:
            // `clusters` is the bound the file system falls short of, not its own count.
            return "a FAT32 of fewer than " + Grouped(u.clusters) + " clusters, which The Sleuth Kit does not read";
        // The reason is the reader module's own, so it is worded by the text shared for module
        // errors.
        case UnreadFailure::NoReader: return ModuleErrorText(u.module);
        case UnreadFailure::ReaderRefused: return u.detail;
        case UnreadFailure::RootUnreadable: return "its root folder cannot be read: " + u.detail;
    }
    return "";
}

}  // namespace host
