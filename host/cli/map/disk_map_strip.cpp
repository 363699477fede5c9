// The strip of the whole disk to scale: the file systems above it, the part examined, the
// FAT copies, the unreadable candidates and the tables and boot sectors below it, a scale,
// the legend, then the lists of the file systems and of the structures not intact.
#include <algorithm>

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"

namespace host {

// Lays out the strip and what stands under it. DrawStrip builds one StripScale from the disk's
// size and hands it to each band, so that a sector has the same x in all of them. Vertical places
// are fixed offsets down to the legend; from there each list returns its height and the next
// begins where it ended. The examined area is painted before the FAT copies because they share its
// rows and have to lie on top.
const char NOT_EXAMINED_PATTERN[] =
    "<pattern id=\"notExamined\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\""
    " patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/>"
    "<rect width=\"3\" height=\"8\" fill=\"#888888\"/></pattern>\n";

namespace {

constexpr char EXAMINED_COLOUR[] = "#D9D9D9";

// The strip's rows, from its top.
constexpr double FILE_SYSTEM_TOP = 30, BAND_HEIGHT = 10;
// The bands are stacked with a gap of 2: the file systems take 30 to 40, the disk 42 to 72, the
// unreadable candidates 74 to 84 and the structures 86 to 96. Changing one height means moving the
// offsets after it.
constexpr double DISK_TOP = 42, DISK_HEIGHT = 30;
constexpr double UNREADABLE_TOP = 74, STRUCTURE_TOP = 86;
constexpr double FAT_LABEL_BASELINE = 110, SCALE_BASELINE = 128, LEGEND_BASELINE = 152, LEGEND_LINE = 20;

void DrawDisk(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    // The run's geometry may reach past the end of the disk; the clamp keeps the tooltip within it
    // and the subtraction below from wrapping.
    const uint64_t examined = std::min(scene.examinedSectors, scene.diskSectors);
    canvas.Rect(STRIP_LEFT, top + DISK_TOP, scale.Width(0, examined), DISK_HEIGHT, EXAMINED_COLOUR,
                "examined: " + SpanText(0, examined));
    if (examined < scene.diskSectors)
        canvas.Rect(scale.X(examined), top + DISK_TOP, scale.Width(examined, scene.diskSectors - examined), DISK_HEIGHT,
                    "url(#notExamined)",
                    "not examined, beyond what the BIOS addresses: " + SpanText(examined, scene.diskSectors));
}

// Both copies take the colour of the worst pair, since a state belongs to a pair and not to one
// copy. Only copy 1 gets a number under the strip.
void DrawFatCopies(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    double lastLabelEnd = 0;
    for (const MapFat& fat : scene.fats) {
        const platform::FatRowNote& row = *fat.row;
        const std::string fill = STATE_COLOURS[static_cast<size_t>(fat.worst)];
        const std::string name = "FAT " + Grouped(fat.number);
        const uint64_t size = static_cast<uint64_t>(row.fatSize);
        DrawMark(canvas, scale, static_cast<uint64_t>(row.fat1Start), size, top + DISK_TOP, DISK_HEIGHT, fill,
                 name + ", copy 1: " + LocationText(row.fat1Start, scene.run));
        DrawMark(canvas, scale, static_cast<uint64_t>(row.fat2Start), size, top + DISK_TOP, DISK_HEIGHT, fill,
                 name + ", copy 2: " + LocationText(row.fat2Start, scene.run));
        const double x = scale.X(static_cast<uint64_t>(row.fat1Start));
        if (x < lastLabelEnd) continue;  // the label would cover the last one
        const std::string label = Grouped(fat.number);
        canvas.Text(x, top + FAT_LABEL_BASELINE, label, 11);
        // The label's width is estimated at 8 units a character plus 4 of space, so "12" at x 100
        // blocks labels starting before 120. Only the last label drawn is remembered, which relies
        // on the FATs coming in rising order of copy 1.
        lastLabelEnd = x + 8 * static_cast<double>(label.size()) + 4;
    }
}

// Unreadable candidates whose marks would touch are one mark, so that a disk failing all
// over costs at most a mark every few pixels.
struct UnreadableMark {
    int64_t first = 0;
    int64_t end = 0;  // one past the last sector
    int64_t candidates = 0;
};

void DrawUnreadableMark(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top,
                        const UnreadableMark& mark) {
    const std::string where = mark.candidates == 1 ? "unreadable candidate: " + LocationText(mark.first, scene.run)
                                                   : Grouped(mark.candidates) + " unreadable candidates from " +
                                                         LocationText(mark.first, scene.run) + " to " +
                                                         LocationText(mark.end - 1, scene.run);
    DrawMark(canvas, scale, static_cast<uint64_t>(mark.first), static_cast<uint64_t>(mark.end - mark.first),
             top + UNREADABLE_TOP, BAND_HEIGHT, STATE_COLOURS[static_cast<size_t>(PairClass::Unreadable)], where);
}

// Keeps one open mark and either extends it with the next range or draws it and opens another;
// `candidates` above 0 means a mark is open. It relies on the ranges coming in rising order, as
// the end is simply replaced by that of the latest range.
void DrawUnreadable(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    UnreadableMark mark;
    for (const LbaRange& range : scene.input.record.unreadableCandidates) {
        // The end is taken as drawn, with the minimum width. A single sector at x 100 on a large
        // disk ends at 102, so a range starting at up to 103 joins it and one at 104 opens a new
        // mark.
        const double markEnd = std::max(scale.X(static_cast<uint64_t>(mark.end)),
                                        scale.X(static_cast<uint64_t>(mark.first)) + MIN_MARK_WIDTH);
        if (mark.candidates > 0 && scale.X(static_cast<uint64_t>(range.first)) <= markEnd + 1) {
            mark.end = int64_t{range.first} + range.count;
            mark.candidates += range.count;
            continue;
        }
        if (mark.candidates > 0) DrawUnreadableMark(scene, scale, canvas, top, mark);
        mark = {range.first, int64_t{range.first} + range.count, range.count};
    }
    // The loop draws a mark only when a later range opens another, so the last one is still
    // pending here.
    if (mark.candidates > 0) DrawUnreadableMark(scene, scale, canvas, top, mark);
}

// Five ticks: the disk's start, its quarters and its end, each with its size.
void DrawScale(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    for (int quarter = 0; quarter <= 4; ++quarter) {
        // Dividing first keeps the product from overflowing, and the last tick adds the remainder
        // so that it falls exactly on the end: 1,003 sectors give 0, 250, 500, 750 and 1,003.
        const uint64_t lba = scene.diskSectors / 4 * static_cast<uint64_t>(quarter) +
                             (quarter == 4 ? scene.diskSectors % 4 : 0);
        const double x = scale.X(lba);
        canvas.Line(x, top + STRUCTURE_TOP + BAND_HEIGHT, x, top + SCALE_BASELINE - 11, "#666666");
        const char* anchor = quarter == 0 ? "" : quarter == 4 ? "text-anchor=\"end\"" : "text-anchor=\"middle\"";
        canvas.Text(x, top + SCALE_BASELINE, quarter == 0 ? "0" : SectorsAsSize(lba), 11, anchor);
    }
}

std::vector<LegendLine> LegendLines(const MapScene& scene) {
    std::vector<LegendLine> lines;
    if (LegendLine fileSystems = FileSystemLegend(scene); !fileSystems.empty()) lines.push_back(fileSystems);
    LegendLine disk = {{EXAMINED_COLOUR, "examined"}};
    if (scene.examinedSectors < scene.diskSectors)
        disk.push_back({"url(#notExamined)",
                        "not examined (beyond what the BIOS addresses) from " + SectorsAsSize(scene.examinedSectors)});
    lines.push_back(disk);
    LegendLine fats;
    if (scene.run.mode == platform::RunMode::Scan)  // only the scan reads candidates
        fats.push_back({STATE_COLOURS[static_cast<size_t>(PairClass::Unreadable)], "unreadable candidate (just below the strip)"});
    fats.push_back({"", "FAT copies: numbered as their rows of the table, in the colour of the worst state of their pairs"});
    lines.push_back(fats);
    if (LegendLine structures = StructureLegend(scene); !structures.empty()) lines.push_back(structures);
    return lines;
}

// Returns the height of the legend's lines.
double DrawLegend(const MapScene& scene, SvgCanvas& canvas, double top) {
    // Items follow one another across a line. A label without a swatch advances x by an estimate
    // of 7.2 units a character plus 18, while LegendEntry returns its own next x.
    const std::vector<LegendLine> lines = LegendLines(scene);
    for (size_t i = 0; i < lines.size(); ++i) {
        const double y = top + LEGEND_BASELINE + LEGEND_LINE * static_cast<double>(i);
        double x = STRIP_LEFT;
        for (const LegendItem& item : lines[i]) {
            if (item.fill.empty()) {
                canvas.Text(x, y, item.label);
                x += 7.2 * static_cast<double>(item.label.size()) + 18;
            } else {
                x = LegendEntry(canvas, x, y, item.fill, item.label);
            }
        }
    }
    return LEGEND_LINE * static_cast<double>(lines.size());
}

}  // namespace

// Sectors past the end are clamped to the strip's right edge, so a mark running over the end is
// cut there and one wholly beyond it has width 0. The division is safe for an empty disk because
// the constructor stores at least 1.
double StripScale::X(uint64_t lba) const {
    return STRIP_LEFT + STRIP_WIDTH * static_cast<double>(std::min(lba, sectors_)) / static_cast<double>(sectors_);
}

// A mark widened to the minimum near the end of the disk is moved left instead of sticking out.
double StripScale::MarkX(uint64_t first, double width) const { return std::min(X(first), STRIP_LEFT + STRIP_WIDTH - width); }

void DrawMark(SvgCanvas& canvas, const StripScale& scale, uint64_t first, uint64_t count, double top, double height,
              const std::string& fill, const std::string& title) {
    const double width = std::max(scale.Width(first, count), MIN_MARK_WIDTH);
    canvas.Rect(scale.MarkX(first, width), top, width, height, fill, title);
}

// Text is placed by its baseline, so the first line sits one line height below `top`. An empty
// list draws nothing and takes no height. Indented lines lose 4 characters to make up for their
// indent.
double DrawList(SvgCanvas& canvas, double top, const std::vector<ListLine>& lines) {
    constexpr double LINE = 18, INDENT = 24;
    constexpr size_t ROOM = 150;  // characters a line has room for
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.Text(STRIP_LEFT + (lines[i].indented ? INDENT : 0), top + LINE * static_cast<double>(i + 1),
                    Shortened(lines[i].text, lines[i].indented ? ROOM - 4 : ROOM));
    return LINE * static_cast<double>(lines.size());
}

double DrawStrip(const MapScene& scene, SvgCanvas& canvas, double top, MapLayout& layout) {
    const StripScale scale(scene.diskSectors);
    layout.stripTop = top + DISK_TOP;
    layout.stripHeight = DISK_HEIGHT;
    layout.fileSystemTop = top + FILE_SYSTEM_TOP;
    layout.unreadableTop = top + UNREADABLE_TOP;
    layout.structureTop = top + STRUCTURE_TOP;
    layout.bandHeight = BAND_HEIGHT;
    canvas.Text(STRIP_LEFT, top + 14,
                "The whole disk to scale, " + SpanText(0, scene.diskSectors), 14,
                "font-weight=\"bold\"");
    DrawFileSystemBand(scene, scale, canvas, top + FILE_SYSTEM_TOP);
    DrawDisk(scene, scale, canvas, top);
    DrawFatCopies(scene, scale, canvas, top);
    DrawUnreadable(scene, scale, canvas, top);
    DrawStructureBand(scene, scale, canvas, top + STRUCTURE_TOP);
    DrawScale(scene, scale, canvas, top);
    // The first legend baseline already counts as one line, hence the subtraction: three lines
    // have baselines at 152, 172 and 192, and 152 - 20 + 60 + 12 = 204 starts the lists 12 below
    // the last.
    double height = LEGEND_BASELINE - LEGEND_LINE + DrawLegend(scene, canvas, top) + 12;
    height += DrawFileSystemList(scene, canvas, top + height);
    height += DrawStructureList(scene, canvas, top + height);
    return height + 16;
}

}  // namespace host
