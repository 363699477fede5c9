// The file of the disk map (--map FILE.svg), kept as the JSON report's file is: checked and
// prepared before the run, so that a path that cannot be written stops the program before
// anything runs (FILE is new or an earlier map of ours, never a disk, a device or another
// file, nor a file under a disk); when the run ends the picture goes to a temporary file beside FILE, renamed over
// it once whole.
#pragma once

#include <string>
#include <vector>

#include "host/storage/footprint.h"

namespace host {

class MapFile {
public:
    MapFile() = default;
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;
    ~MapFile();  // removes the temporary file of a map never written

    // Refuses what the JSON report's file refuses (OutputRefusal) and creates the
    // temporary file beside `path`.
    bool Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes `svg` into the temporary file and renames that over the path.
    bool Write(const std::string& svg, std::string& error);

private:
    bool Fail(std::string& error, int errnoValue);

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace host
