// The parts of the disk map (the strip of the disk, the grids of the FATs) and the facts
// they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/map/disk_map.h"
#include "host/cli/map/svg_canvas.h"

namespace host {

// A FAT of the table with a second copy, numbered from 1 as the map shows it.
struct MapFat {
    int number = 0;
    const platform::FatRowNote* row = nullptr;
    const PairRuns* pairs = nullptr;
    PairClass worst = PairClass::Good;  // of its pairs noted
};

struct MapScene {
    const DiskMapInput& input;
    const platform::RunNote& run;
    uint64_t diskSectors = 0;      // the whole disk, as attached
    uint64_t examinedSectors = 0;  // what the run's geometry reaches, from sector 0
    std::vector<MapFat> fats;
};

// "sector 1,009 (1/0/2)": the LBA and its cylinder, head and sector over the run's geometry.
std::string LocationText(int64_t lba, const platform::RunNote& run);

// Draws from `top` down; each returns the height it took.
double DrawStrip(const MapScene& scene, SvgCanvas& canvas, double top, MapLayout& layout);
double DrawGrid(const MapScene& scene, const MapFat& fat, SvgCanvas& canvas, double top, MapGrid& grid);

// The pattern that draws the white gaps between a grid's cells, for the SVG's <defs>.
extern const char CELL_GAPS_PATTERN[];
// The hatching of the part of the disk not examined.
extern const char NOT_EXAMINED_PATTERN[];

// A small square of `fill` and its label, from x; returns the x after the label.
double LegendEntry(SvgCanvas& canvas, double x, double y, const std::string& fill, const std::string& label);

}  // namespace host
