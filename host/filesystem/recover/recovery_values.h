// What a recovery finds and says of each file, as values: the states, the files copied,
// what was left out, the options. Shared by the plan and the copying.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/filesystem/find/short_name.h"
#include "host/storage/storage_error.h"

namespace host {

enum class FileState : uint8_t {
    Intact,
    ThroughDisputedEntry,  // its chain runs through an entry where the copies disagreed
    ChainBroken,           // the chain leads out of range, into free space, back into itself, or past its size
    Truncated,             // the chain ends before the size does
    CrossLinked,           // its chain shares clusters with another file's
    Unreadable,            // sectors of it could not be read: zeros in their place
    NotWritten,            // its bytes could not all be written to the output
};

const char* FileStateName(FileState state);  // "intact", "through a disputed FAT entry", ...

// Why the --recover folder, a folder or a file under it could not be made or written.
enum class OutputFailure : uint8_t {
    None,
    System,          // a call failed with `errnum`
    NamesTaken,      // the name and every numbered name of it are taken
    TopUnmade,       // the folder `path` cannot be made: `errnum`
    TopUnopened,     // `path` cannot be opened as a folder: `errnum`
    TopNotEmpty,     // `path` holds entries already
    BeyondDiskEnd,   // the file's clusters lie beyond the disk's end
    NothingWritten,  // a write took no byte
};

struct OutputError {
    OutputFailure failure = OutputFailure::None;
    int errnum = 0;
    std::string path;  // the --recover folder, for its own failures

    bool Any() const { return failure != OutputFailure::None; }
};

// The errno as it stands after a failed call.
OutputError OutputSystemError();

// Why the files of a file system could not be read at all.
enum class UnreadFailure : uint8_t {
    None,
    NotPinnedDown,   // its geometry is not pinned down
    FewClusters,     // a FAT32 of fewer than `clusters` clusters, which the reader does not read
    NoReader,        // the reader's module cannot be loaded: `module` says why
    ReaderRefused,   // the reader refused the file system: `detail` is its message
    RootUnreadable,  // the reader could not list the root folder: `detail` is its message
};

struct FileSystemUnread {
    UnreadFailure failure = UnreadFailure::None;
    uint64_t clusters = 0;
    ModuleError module;
    std::string detail;

    bool Any() const { return failure != UnreadFailure::None; }
};

struct RecoveredFile {
    std::string path;  // where it went, under the --recover folder ("2052/Docs/a.txt")
    uint64_t size = 0;     // as its folder entry states
    int64_t modified = 0;  // seconds since 1970
    uint64_t written = 0;  // bytes written
    uint64_t leftOut = 0;  // bytes of clusters another file took first, not written again
    FileState state = FileState::Intact;
    bool deleted = false;
    bool fromShortEntry = false;  // The Sleuth Kit did not list it: read from its short entry
    bool insideAnother = false;   // its FAT lies inside another file system found
    std::string crossLinkedWith;  // the path of the other file (or folder) where it is cross-linked
    bool crossLinkedWithFolder = false;  // what it shares clusters with is a folder
    // The bytes of the file, [from, to), that lie in sectors that could not be read.
    std::vector<std::pair<uint64_t, uint64_t>> unreadableBytes;
    OutputError error;     // why it could not be written; None when it was
};

// Why something of the file system did not come out as a file of its own.
enum class LeftOutReason : uint8_t {
    FolderReachedAgain,  // a folder already walked under another name: not walked again
    FolderUnreadable,    // the reader could not list it
    DeletedClustersInUse,  // a deleted file whose clusters now belong to others
    FolderNotMade,       // the output could not take the folder (`error` says why)
    FolderChainBroken,   // its chain leads out of range, into a free or bad cluster or back into itself:
                         // the entries past the break are lost (`count`: the clusters before it)
    FolderSectorsUnreadable,  // sectors of it could not be read: the entries there are lost (`count`: those sectors)
};

struct LeftOut {
    std::string path;  // on the file system ("Docs/SELF")
    LeftOutReason reason = LeftOutReason::FolderReachedAgain;
    std::string other;  // FolderReachedAgain: the path it was walked under; FolderUnreadable: why
    uint64_t count = 0;  // FolderChainBroken: clusters; FolderSectorsUnreadable: sectors
    OutputError error;   // FolderNotMade: why
};

struct Recovery {
    uint64_t fat1Lba = 0;
    bool inside = false;  // a FAT inside another file system found: copied into <LBA>.inside/
    std::vector<RecoveredFile> files;
    std::vector<LeftOut> leftOut;
    uint32_t folders = 0;
    uint64_t plannedBytes = 0;  // what the plan said it would write, before copying
    uint64_t bytes = 0;         // what was written
    uint64_t bytesLeftOut = 0;  // shared clusters not written a second time
    FileSystemUnread error;  // the file system could not be opened; nothing was copied
};

// Files not intact, read from their short entries, or of a FAT inside another file system.
bool IsMarked(const RecoveredFile& file);
inline bool IsWritten(const RecoveredFile& file) { return file.state != FileState::NotWritten; }

// The files of a recovery by what became of them: written (not deleted), deleted and
// written, marked, not written.
struct RecoveryCounts {
    uint64_t files = 0, deleted = 0, marked = 0, notWritten = 0;
};
RecoveryCounts CountFiles(const Recovery& r);

struct RecoveryOptions {
    bool deleted = false;  // deleted entries whose clusters are still free, into <LBA>.deleted/
    // Called as the copying goes on: files and bytes done so far, bytes planned.
    std::function<void(uint64_t files, uint64_t bytes, uint64_t planned)> progress;
    std::string codePage = DEFAULT_CODE_PAGE;  // of the short names (iconv's name)
    // A FAT inside another file system found: its files into <LBA>.inside/, every one marked.
    bool inside = false;
};

}  // namespace host
