// Where a disk map puts things: its fixed measures and colours, and where each of its
// parts came to lie.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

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

}  // namespace host
