// A file the program writes when the run ends (the JSON report, the disk map). Checked and
// prepared before the run, so that a path that cannot be written stops the program before
// anything runs: FILE is new, or an earlier file of the same kind of ours (never a disk, a
// device or another file, which it would destroy, nor a file under a disk). When the run
// ends the bytes go to a temporary file beside FILE, synced and renamed over it once
// whole, so that FILE is never half written.
#pragma once

#include <string>
#include <vector>

#include "host/storage/footprint.h"

namespace host {

class OutputFile {
public:
    // `what` names the file in messages ("the JSON report"), `ours` says what an earlier
    // one is ("a JSON report of quorvan"), and `opening` is how every one of ours begins.
    OutputFile(std::string what, std::string ours, std::string opening);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file of one never written

    // Refuses what OutputRefusal refuses and creates the temporary file beside `path`.
    bool Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes `bytes` into the temporary file, syncs it and renames it over the path.
    bool Write(const std::string& bytes, std::string& error);

private:
    bool Fail(std::string& error, int errnoValue);

    std::string what_;
    std::string ours_;
    std::string opening_;
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// "the JSON report P would overwrite the disk D" when writing `path` would touch a file
// of `disks` (by device and inode, or a block device over it); "" otherwise. `what`
// names the output: "the JSON report", "the undo journal".
std::string OverwriteRefusal(const std::string& what, const std::string& path, const std::vector<DiskFiles>& disks);

// Why the file that `what` names ("the JSON report", "the disk map") may not go to `path`:
// it lies over a file of `disks` (OverwriteRefusal), or it exists and is not a regular
// file, or not `ours` (whose files open with `opening`). "" when it may: a new file, or an
// earlier one of ours, replaced at the end.
std::string OutputRefusal(const std::string& what, const std::string& path, const std::vector<DiskFiles>& disks,
                          const std::string& ours, const std::string& opening);

// A new temporary file beside `path` with the mode open(2) gives a new file, its name in
// `temporary`; -1 with errno set when it cannot be made.
int CreateBeside(const std::string& path, std::string& temporary);

}  // namespace host
