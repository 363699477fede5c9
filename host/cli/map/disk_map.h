// The picture of a run (--map FILE.svg): a strip of the whole disk to scale with the file
// systems, the FAT copies, the part not examined, the unreadable candidates and the
// partition tables and boot sectors, intact or wiped, then a grid of each FAT's pairs in
// the colour of their state. Drawn from what the core noted, what the command line
// attached and what was read for it before anything was written (MapReading), never from
// the disk itself; one self-contained SVG (no script, no external font or image) with a
// title and a description for screen readers.
#pragma once

#include <string>

#include "host/cli/map/map_input.h"
#include "host/cli/map/map_layout.h"

namespace host {

// How every map of ours begins, so that an earlier one may be replaced and nothing else.
constexpr char MAP_OPENING[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- quorvan disk map -->\n";

struct DiskMap {
    std::string svg;
    MapLayout layout;
};

DiskMap DrawDiskMap(const DiskMapInput& input);

}  // namespace host
