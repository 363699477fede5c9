// The picture of a run (--map FILE.svg): a strip of the whole disk to scale with the file
// systems, the FAT copies, the part not examined, the unreadable candidates and the
// partition tables and boot sectors, intact or wiped, then a grid of each FAT's pairs in
// the colour of their state. Drawn from what the core noted, what the command line
// attached and what was read for it before anything was written (MapReading), never from
// the disk itself; one self-contained SVG (no script, no external font or image) with a
// title and a description for screen readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/map/map_reading.h"
#include "host/cli/reports/json_report.h"
#include "host/cli/watch/run_record.h"
#include "host/filesystem/find/file_system.h"

namespace host {

// What the map is drawn from.
struct DiskMapInput {
    const RunRecord& record;
    const RunFacts& facts;
    std::string date;  // when the run ended, as the heading gives it
    const std::vector<FileSystemFinding>* fileSystems = nullptr;  // none: not worked out
    const MapReading* reading = nullptr;  // none: the disk was not read for the map
};

// How every map of ours begins, so that an earlier one may be replaced and nothing else.
constexpr char MAP_OPENING[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- quorvan disk map -->\n";

// The map's fixed measures, in SVG units (pixels at 1200 wide).
constexpr double MAP_WIDTH = 1200;
constexpr double STRIP_LEFT = 20;
constexpr double STRIP_WIDTH = 1160;
constexpr double CELL_SIZE = 8;
constexpr double CELL_PITCH = 9;  // a cell and the gap after it
constexpr int GRID_COLUMNS = 128;
constexpr int GRID_MAX_ROWS = 32;

// The colour of each pair state, indexed by PairClass, from a palette that people with
// red-green colour blindness tell apart: blue, yellow, vermillion, black.
constexpr const char* STATE_COLOURS[] = {"#0072B2", "#F0E442", "#D55E00", "#000000"};

// Where one FAT's grid lies: cell i at column i % GRID_COLUMNS, row i / GRID_COLUMNS.
struct MapGrid {
    double left = 0;
    double top = 0;
    int64_t pairsPerCell = 1;
    int64_t cellCount = 0;
};

struct MapLayout {
    double stripTop = 0;  // the strip of the disk, STRIP_LEFT to STRIP_LEFT + STRIP_WIDTH
    double stripHeight = 0;
    double fileSystemTop = 0;  // the band of the file systems, above the strip
    double unreadableTop = 0;  // the band of the unreadable candidates, below it
    double structureTop = 0;   // the band of the tables and boot sectors, below that
    double bandHeight = 0;     // of each band
    double height = 0;  // of the whole picture
    std::vector<MapGrid> grids;  // one per FAT found, in the order of the table
};

struct DiskMap {
    std::string svg;
    MapLayout layout;
};

DiskMap DrawDiskMap(const DiskMapInput& input);

}  // namespace host
