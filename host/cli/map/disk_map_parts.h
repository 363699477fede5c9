// The parts of the disk map (the strip of the disk, its bands, the lists below it, the
// grids of the FATs) and the facts they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/map/map_input.h"
#include "host/cli/map/map_layout.h"
#include "host/cli/map/svg_canvas.h"

namespace host {

// A FAT of the table with a second copy, numbered as its row is in the table (rows without
// a second copy count too).
struct MapFat {
    int number = 0;
    const platform::FatRowNote* row = nullptr;
    const PairRuns* pairs = nullptr;
    PairClass worst = PairClass::Good;  // of its pairs noted
};

// The file system of a FAT of the table, numbered as its FAT is; `finding` is null when the
// FAT was left out of the file systems looked for.
struct MapFileSystem {
    int number = 0;
    const platform::FatRowNote* row = nullptr;
    const FileSystemFinding* finding = nullptr;
    const FatNesting* nesting = nullptr;  // it lies inside another file system found
};

struct MapScene {
    const DiskMapInput& input;
    const platform::RunNote& run;
    uint64_t diskSectors = 0;      // the whole disk, as attached
    uint64_t examinedSectors = 0;  // what the run's geometry reaches, from sector 0
    std::vector<MapFat> fats;
    std::vector<MapFileSystem> fileSystems;  // with --file-systems, of each MapFat in its order
    std::vector<const platform::FatRowNote*> leftOut;  // FAT pairs the deep scan kept out of the table
};

// The number of the FAT whose copy 1 is at `fat1Lba`, 0 when none of the table is.
int FatNumber(const MapScene& scene, uint64_t fat1Lba);

// "sectors 0 to 409,599", "sector 7", "no sector": from `first` up to `end` (not included).
std::string SpanText(uint64_t first, uint64_t end);

// "sector 1,009 (1/0/2)": the LBA and its cylinder, head and sector over the run's geometry.
std::string LocationText(int64_t lba, const platform::RunNote& run);

// The strip maps sectors to x, from STRIP_LEFT to STRIP_LEFT + STRIP_WIDTH.
class StripScale {
public:
    explicit StripScale(uint64_t sectors) : sectors_(sectors > 0 ? sectors : 1) {}
    double X(uint64_t lba) const;
    double Width(uint64_t first, uint64_t count) const { return X(first + count) - X(first); }
    // A mark of `width` from `first`, kept on the strip.
    double MarkX(uint64_t first, double width) const;

private:
    uint64_t sectors_;
};

constexpr double MIN_MARK_WIDTH = 2;  // a FAT copy, an unreadable candidate or a table stays visible

// A mark of `count` sectors from `first` at least MIN_MARK_WIDTH wide, with its tooltip.
void DrawMark(SvgCanvas& canvas, const StripScale& scale, uint64_t first, uint64_t count, double top, double height,
              const std::string& fill, const std::string& title);

// The lines of the strip's legend, each a list of swatches and labels.
struct LegendItem {
    std::string fill;  // empty: the label alone
    std::string label;
};
using LegendLine = std::vector<LegendItem>;

// A line of a list below the strip, indented when it goes on from the line before.
struct ListLine {
    std::string text;
    bool indented = false;
};
// The lines from `top` down, each cut to the room a line has; returns the height taken.
double DrawList(SvgCanvas& canvas, double top, const std::vector<ListLine>& lines);

// The file systems: their band above the strip, their legend line, their list below it.
void DrawFileSystemBand(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top);
LegendLine FileSystemLegend(const MapScene& scene);
double DrawFileSystemList(const MapScene& scene, SvgCanvas& canvas, double top);  // returns the height

// The tables and boot sectors: their band below the unreadable candidates, their legend
// line, the list of those not intact.
void DrawStructureBand(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top);
LegendLine StructureLegend(const MapScene& scene);
double DrawStructureList(const MapScene& scene, SvgCanvas& canvas, double top);  // returns the height
// "the boot sector of [2] at sector 121,023", "the MBR at sector 0".
std::string StructureName(const MapScene& scene, const DiskStructure& s);
const char* ContentName(SectorContent content);

// Draws from `top` down; each returns the height it took.
double DrawStrip(const MapScene& scene, SvgCanvas& canvas, double top, MapLayout& layout);
double DrawGrid(const MapScene& scene, const MapFat& fat, SvgCanvas& canvas, double top, MapGrid& grid);

// The pattern that draws the white gaps between a grid's cells, for the SVG's <defs>.
extern const char CELL_GAPS_PATTERN[];
// The hatchings of the part of the disk not examined, of a file system inside another and
// of one not pinned down.
extern const char NOT_EXAMINED_PATTERN[];
extern const char FILE_SYSTEM_PATTERNS[];

// A small square of `fill` and its label, from x; returns the x after the label.
double LegendEntry(SvgCanvas& canvas, double x, double y, const std::string& fill, const std::string& label);

}  // namespace host
