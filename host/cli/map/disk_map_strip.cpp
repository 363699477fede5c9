// The strip of the whole disk from sector 0 to its end, to scale: the file systems above
// it, the part examined and the part beyond what the BIOS addresses, each FAT copy in the
// colour of the worst state of its pairs, the unreadable candidates below it, a scale.
#include <algorithm>

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"
#include "host/filesystem/find/inference.h"

namespace host {

const char NOT_EXAMINED_PATTERN[] =
    "<pattern id=\"notExamined\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\""
    " patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/>"
    "<rect width=\"3\" height=\"8\" fill=\"#888888\"/></pattern>\n";

namespace {

constexpr char EXAMINED_COLOUR[] = "#D9D9D9";
constexpr char FILE_SYSTEM_COLOUR[] = "#CC79A7";  // reddish purple: no state's colour
constexpr double MIN_MARK_WIDTH = 2;  // a FAT copy or an unreadable candidate stays visible

// The strip's rows, from its top.
constexpr double FILE_SYSTEM_TOP = 30, FILE_SYSTEM_HEIGHT = 10;
constexpr double DISK_TOP = 42, DISK_HEIGHT = 30;
constexpr double UNREADABLE_TOP = 74, UNREADABLE_HEIGHT = 10;
constexpr double FAT_LABEL_BASELINE = 98, SCALE_BASELINE = 116, LEGEND_BASELINE = 140, LEGEND_LINE = 20;

class StripScale {
public:
    explicit StripScale(uint64_t sectors) : sectors_(std::max<uint64_t>(sectors, 1)) {}
    double X(uint64_t lba) const {
        return STRIP_LEFT + STRIP_WIDTH * static_cast<double>(std::min(lba, sectors_)) / static_cast<double>(sectors_);
    }
    double Width(uint64_t first, uint64_t count) const { return X(first + count) - X(first); }
    // A mark of `count` sectors from `first`, at least MIN_MARK_WIDTH wide, kept on the strip.
    double MarkX(uint64_t first, double width) const {
        return std::min(X(first), STRIP_LEFT + STRIP_WIDTH - width);
    }

private:
    uint64_t sectors_;
};

const char* SourceText(GeometrySource source) {
    switch (source) {
        case GeometrySource::BootSector: return "from its boot sector";
        case GeometrySource::BackupBootSector: return "from its backup boot sector";
        case GeometrySource::Inferred: return "worked out from its FAT and folders";
    }
    return "";
}

std::string FileSystemText(size_t number, const FatGeometry& g, GeometrySource source) {
    return "[" + std::to_string(number) + "] " + FatTypeName(g.type) + " at sector " +
           Grouped(static_cast<int64_t>(g.start)) + ", " + Grouped(static_cast<int64_t>(g.sectors)) + " sectors (" +
           SectorsAsSize(g.sectors) + "), " + SourceText(source);
}

void DrawMark(SvgCanvas& canvas, const StripScale& scale, uint64_t first, uint64_t count, double top, double height,
              const std::string& fill, const std::string& title) {
    const double width = std::max(scale.Width(first, count), MIN_MARK_WIDTH);
    canvas.Rect(scale.MarkX(first, width), top, width, height, fill, title);
}

void DrawFileSystems(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    if (scene.input.fileSystems == nullptr) return;
    size_t number = 0;
    for (const FileSystemFinding& finding : *scene.input.fileSystems) {
        if (!finding.geometry) continue;
        const FatGeometry& g = *finding.geometry;
        ++number;
        DrawMark(canvas, scale, g.start, g.sectors, top + FILE_SYSTEM_TOP, FILE_SYSTEM_HEIGHT, FILE_SYSTEM_COLOUR,
                 FileSystemText(number, g, finding.source));
        if (scale.Width(g.start, g.sectors) >= 24)
            canvas.Text(scale.X(g.start) + 3, top + FILE_SYSTEM_TOP - 3, "[" + std::to_string(number) + "]", 10);
    }
}

void DrawDisk(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    const uint64_t examined = std::min(scene.examinedSectors, scene.diskSectors);
    canvas.Rect(STRIP_LEFT, top + DISK_TOP, scale.Width(0, examined), DISK_HEIGHT, EXAMINED_COLOUR,
                "examined: sectors 0 to " + Grouped(static_cast<int64_t>(examined) - 1));
    if (examined < scene.diskSectors)
        canvas.Rect(scale.X(examined), top + DISK_TOP, scale.Width(examined, scene.diskSectors - examined), DISK_HEIGHT,
                    "url(#notExamined)",
                    "not examined, beyond what the BIOS addresses: sectors " + Grouped(static_cast<int64_t>(examined)) +
                        " to " + Grouped(static_cast<int64_t>(scene.diskSectors) - 1));
}

void DrawFatCopies(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    double lastLabelEnd = 0;
    for (const MapFat& fat : scene.fats) {
        const platform::FatRowNote& row = *fat.row;
        const std::string fill = STATE_COLOURS[static_cast<size_t>(fat.worst)];
        const std::string name = "FAT " + std::to_string(fat.number);
        const uint64_t size = static_cast<uint64_t>(row.fatSize);
        DrawMark(canvas, scale, static_cast<uint64_t>(row.fat1Start), size, top + DISK_TOP, DISK_HEIGHT, fill,
                 name + ", copy 1: " + LocationText(row.fat1Start, scene.run));
        DrawMark(canvas, scale, static_cast<uint64_t>(row.fat2Start), size, top + DISK_TOP, DISK_HEIGHT, fill,
                 name + ", copy 2: " + LocationText(row.fat2Start, scene.run));
        const double x = scale.X(static_cast<uint64_t>(row.fat1Start));
        if (x < lastLabelEnd) continue;  // the label would cover the last one
        const std::string label = std::to_string(fat.number);
        canvas.Text(x, top + FAT_LABEL_BASELINE, label, 11);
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
             top + UNREADABLE_TOP, UNREADABLE_HEIGHT, STATE_COLOURS[static_cast<size_t>(PairClass::Unreadable)], where);
}

void DrawUnreadable(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    UnreadableMark mark;
    for (const LbaRange& range : scene.input.record.unreadableCandidates) {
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
    if (mark.candidates > 0) DrawUnreadableMark(scene, scale, canvas, top, mark);
}

// Five ticks: the disk's start, its quarters and its end, each with its size.
void DrawScale(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const uint64_t lba = scene.diskSectors / 4 * static_cast<uint64_t>(quarter) +
                             (quarter == 4 ? scene.diskSectors % 4 : 0);
        const double x = scale.X(lba);
        canvas.Line(x, top + UNREADABLE_TOP + UNREADABLE_HEIGHT, x, top + SCALE_BASELINE - 11, "#666666");
        const char* anchor = quarter == 0 ? "" : quarter == 4 ? "text-anchor=\"end\"" : "text-anchor=\"middle\"";
        canvas.Text(x, top + SCALE_BASELINE, quarter == 0 ? "0" : SectorsAsSize(lba), 11, anchor);
    }
}

void DrawLegend(const MapScene& scene, SvgCanvas& canvas, double top) {
    const double y = top + LEGEND_BASELINE;
    double x = STRIP_LEFT;
    if (scene.input.fileSystems != nullptr) x = LegendEntry(canvas, x, y, FILE_SYSTEM_COLOUR, "file system (above the strip)");
    x = LegendEntry(canvas, x, y, EXAMINED_COLOUR, "examined");
    if (scene.examinedSectors < scene.diskSectors)
        x = LegendEntry(canvas, x, y, "url(#notExamined)", "not examined (beyond what the BIOS addresses) from " +
                                                                SectorsAsSize(scene.examinedSectors));
    x = STRIP_LEFT;
    if (scene.run.mode == platform::RunMode::Scan)  // only the scan reads candidates
        x = LegendEntry(canvas, x, y + LEGEND_LINE, STATE_COLOURS[static_cast<size_t>(PairClass::Unreadable)],
                        "unreadable candidate (below the strip)");
    canvas.Text(x, y + LEGEND_LINE, "FAT copies: numbered as below, in the colour of the worst state of their pairs");
}

}  // namespace

double DrawStrip(const MapScene& scene, SvgCanvas& canvas, double top, MapLayout& layout) {
    const StripScale scale(scene.diskSectors);
    layout.stripTop = top + DISK_TOP;
    layout.stripHeight = DISK_HEIGHT;
    layout.fileSystemTop = top + FILE_SYSTEM_TOP;
    layout.unreadableTop = top + UNREADABLE_TOP;
    layout.bandHeight = UNREADABLE_HEIGHT;
    canvas.Text(STRIP_LEFT, top + 14,
                "The whole disk to scale, sector 0 to " + Grouped(static_cast<int64_t>(scene.diskSectors) - 1), 14,
                "font-weight=\"bold\"");
    DrawFileSystems(scene, scale, canvas, top);
    DrawDisk(scene, scale, canvas, top);
    DrawFatCopies(scene, scale, canvas, top);
    DrawUnreadable(scene, scale, canvas, top);
    DrawScale(scene, scale, canvas, top);
    DrawLegend(scene, canvas, top);
    double height = LEGEND_BASELINE + LEGEND_LINE + 12;
    if (scene.input.fileSystems == nullptr) {
        canvas.Text(STRIP_LEFT, top + height + 18, "File systems: not looked for in this run (--file-systems finds them).");
        return height + 34;
    }
    if (scene.input.fileSystems->empty()) {
        canvas.Text(STRIP_LEFT, top + height + 18, "File systems: none placed.");
        return height + 34;
    }
    size_t number = 0;
    for (const FileSystemFinding& finding : *scene.input.fileSystems) {
        if (!finding.geometry) continue;
        height += 18;
        canvas.Text(STRIP_LEFT, top + height, FileSystemText(++number, *finding.geometry, finding.source));
    }
    return height + 16;
}

}  // namespace host
