// One FAT's grid: its pairs in order, a cell a pair, or a run of pairs in the worst state
// among them when there are more pairs than cells.
#include <algorithm>

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"

namespace host {

// Paints one FAT's pairs as rows of coloured cells and tells the caller how much height that took.
// DrawGrid decides how many pairs share a cell, records that and the grid's position in the
// MapGrid it is given, and writes the heading and counts above the cells. The colours go down
// first as merged rectangles, and one rectangle filled with this pattern is laid over them last to
// cut them into cells, so that order has to stay.
const char CELL_GAPS_PATTERN[] =
    "<pattern id=\"cellGaps\" width=\"9\" height=\"9\" patternUnits=\"userSpaceOnUse\">"
    "<rect x=\"8\" width=\"1\" height=\"9\" fill=\"#FFFFFF\"/></pattern>\n";

namespace {

constexpr int64_t MAX_CELLS = int64_t{GRID_COLUMNS} * GRID_MAX_ROWS;
constexpr char NOT_NOTED_COLOUR[] = "#DDDDDD";

// A cell without a note is grey whatever its state holds, so `noted` is tested first. The state
// serves as an index, so STATE_COLOURS has to follow the enum's order.
const char* CellFill(const PairRuns::Cell& cell) {
    return cell.noted ? STATE_COLOURS[static_cast<size_t>(cell.state)] : NOT_NOTED_COLOUR;
}

std::string Heading(const MapFat& fat, const platform::RunNote& run) {
    const platform::FatRowNote& row = *fat.row;
    return "FAT " + Grouped(fat.number) + ": copy 1 at " + LocationText(row.fat1Start, run) + ", copy 2 at " +
           LocationText(row.fat2Start, run) + ", " + Counted(row.fatSize, "sector a copy", "sectors a copy");
}

std::string ScaleText(const MapGrid& grid) {
    if (grid.pairsPerCell == 1) return "Each cell is one pair of sectors (copy 1 and copy 2), in order.";
    return "Each cell is a run of " + Grouped(grid.pairsPerCell) +
           " pairs in order, in the worst state among them (unreadable, bad, repairable, good).";
}

// The counts of each state beside its colour; the pairs not compared, if any.
void DrawCounts(SvgCanvas& canvas, double y, const PairRuns& pairs, int64_t pairCount) {
    const auto counts = pairs.Counts();
    double x = STRIP_LEFT;
    int64_t noted = 0;
    for (size_t c = 0; c < PAIR_CLASS_COUNT; ++c) {
        x = LegendEntry(canvas, x, y, STATE_COLOURS[c],
                        std::string(PairClassName(static_cast<PairClass>(c))) + " " + Grouped(counts[c]));
        noted += counts[c];
    }
    if (noted < pairCount) LegendEntry(canvas, x, y, NOT_NOTED_COLOUR, "not compared " + Grouped(pairCount - noted));
}

// The cells of one grid row, each run of cells of one colour as one rectangle: the gaps
// inside it are drawn over it.
void DrawCellRow(SvgCanvas& canvas, const std::vector<PairRuns::Cell>& cells, size_t first, size_t end, double y) {
    for (size_t i = first; i < end;) {
        // Fills are compared as pointers, which works because CellFill returns the same pointer
        // for the same state.
        const char* fill = CellFill(cells[i]);
        size_t j = i + 1;
        while (j < end && CellFill(cells[j]) == fill) ++j;
        canvas.Rect(static_cast<double>(i - first) * CELL_PITCH, y,
                    static_cast<double>(j - i) * CELL_PITCH - (CELL_PITCH - CELL_SIZE), CELL_SIZE, fill);
        i = j;
    }
}

}  // namespace

double DrawGrid(const MapScene& scene, const MapFat& fat, SvgCanvas& canvas, double top, MapGrid& grid) {
    // Pairs noted past the FAT's stated size still get cells, as the larger of the two counts
    // wins.
    const int64_t pairCount = std::max<int64_t>(fat.row->fatSize, fat.pairs->End());
    // Both divisions round up: with room for 4 cells, 10 pairs give (10 + 3) / 4 = 3 pairs a cell
    // and (10 + 2) / 3 = 4 cells, the last holding one pair. The minimum of 1 keeps an empty FAT
    // from dividing by zero below.
    grid.pairsPerCell = std::max<int64_t>(1, (pairCount + MAX_CELLS - 1) / MAX_CELLS);
    grid.cellCount = (pairCount + grid.pairsPerCell - 1) / grid.pairsPerCell;
    grid.left = STRIP_LEFT;
    grid.top = top + 62;
    canvas.Text(STRIP_LEFT, top + 14, Heading(fat, scene.run), 14, "font-weight=\"bold\"");
    canvas.Text(STRIP_LEFT, top + 32, ScaleText(grid));
    DrawCounts(canvas, top + 50, *fat.pairs, pairCount);

    const std::vector<PairRuns::Cell> cells = fat.pairs->Cells(grid.cellCount, grid.pairsPerCell);
    const int64_t rows = (grid.cellCount + GRID_COLUMNS - 1) / GRID_COLUMNS;
    // The pattern is tiled in user space, so moving the origin to the grid's corner is what makes
    // its gaps start at the first cell.
    canvas.Raw("<g transform=\"translate(" + Coordinate(grid.left) + "," + Coordinate(grid.top) + ")\">\n");
    for (int64_t r = 0; r < rows; ++r) {
        const size_t first = static_cast<size_t>(r * GRID_COLUMNS);
        DrawCellRow(canvas, cells, first, std::min(cells.size(), first + GRID_COLUMNS), static_cast<double>(r) * CELL_PITCH);
    }
    canvas.Rect(0, 0, GRID_COLUMNS * CELL_PITCH, static_cast<double>(rows) * CELL_PITCH, "url(#cellGaps)");
    canvas.Raw("</g>\n");
    return 62 + static_cast<double>(rows) * CELL_PITCH + 20;
}

}  // namespace host
