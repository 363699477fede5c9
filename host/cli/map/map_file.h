// The file of the disk map (--map FILE.svg): opened before the run, so that a path that
// cannot be written stops the program before anything runs, and written when it ends.
#pragma once

#include <string>
#include <vector>

namespace host {

class MapFile {
public:
    MapFile() = default;
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;
    ~MapFile();

    // Creates or empties `path`; refuses a path that names one of `disks` (the same
    // file, by device and inode), so that the map never overwrites a disk.
    bool Open(const std::string& path, const std::vector<std::string>& disks, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes `svg` and closes the file.
    bool Write(const std::string& svg, std::string& error);

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace host
