// The file of the disk map (--map FILE.svg), an OutputFile as the JSON report's is: FILE
// is new or an earlier map of ours, written whole when the run ends.
#pragma once

#include "host/cli/map/disk_map.h"
#include "host/cli/reports/output_file.h"

namespace host {

class MapFile : public OutputFile {
public:
    MapFile() : OutputFile("the disk map", "a disk map of quorvan", MAP_OPENING) {}
};

}  // namespace host
