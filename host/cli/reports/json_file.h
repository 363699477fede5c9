// The file of the JSON report: opened before the run, so that a path that cannot be
// written stops the program before anything runs, and written when the run ends.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

class JsonFile {
public:
    JsonFile() = default;
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;
    ~JsonFile();

    // Creates or empties `path`; refuses a path that names one of `disks` (the same
    // file, by device and inode), so that the report never overwrites a disk.
    bool Open(const std::string& path, const std::vector<std::string>& disks, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes the document, indented, with a final newline, and closes the file. Bytes
    // that are not UTF-8 (in a path or a command word) are written as U+FFFD.
    bool Write(const nlohmann::ordered_json& document, std::string& error);

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace host
