// The file of the JSON report. Checked and prepared before the run, so that a path that
// cannot be written stops the program before anything runs: FILE is new, or a report of
// ours (never a disk, a device or another file, which a report would destroy). When the
// run ends the document goes to a temporary file beside FILE, renamed over it once
// whole, so that FILE is never half written.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/storage/footprint.h"

namespace host {

class JsonFile {
public:
    JsonFile() = default;
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;
    ~JsonFile();  // removes the temporary file of a report never written

    // Refuses a `path` that lies over a file of `disks` (see OverwriteRefusal), that
    // exists and is not a regular file, or not a report of ours; creates the temporary
    // file beside it.
    bool Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes the document, indented, with a final newline, into the temporary file and
    // renames that over the path. Bytes that are not UTF-8 (in a path or a command word)
    // are written as U+FFFD.
    bool Write(const nlohmann::ordered_json& document, std::string& error);

private:
    bool Fail(std::string& error, int errnoValue);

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
