/*
 * Draws the result of a run as one SVG picture with a text description. DrawDiskMap gathers a
 * scene from the run's record, first the FATs and then the file systems matched to them, sets the
 * disk's size, and draws heading, strip and one grid per FAT downwards on a canvas. Document then
 * wraps the canvas in the SVG frame. The scene points into the input's rows, findings and
 * readings, so these must stay unchanged while the map is drawn.
 */
#include "host/cli/map/disk_map.h"

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"
#include "host/cli/reports/version.h"

namespace host {

namespace {

constexpr double LEGEND_SWATCH = 12;
constexpr size_t HEADING_PATH_ROOM = 72;  // bytes of a path the heading has room for; the title has it all

std::string DiskName(const platform::RunNote& run) {
    static const char* const POSITIONS[] = {"PM", "PS", "SM", "SS"};
    const size_t index = DiskIndex(run);
    // The index counts from 0 and the name from 1, so index 0 reads "BIOS disk 1".
    if (IsBiosRun(run)) return "BIOS disk " + Grouped(index + 1);
    return std::string("ATA drive ") + (index < std::size(POSITIONS) ? POSITIONS[index] : "?");
}

std::string GeometryText(const platform::RunNote& run) {
    const char* source = !IsBiosRun(run)      ? (run.ataLbaMode ? "ATA IDENTIFY, LBA" : "ATA IDENTIFY, CHS")
                         : run.biosExtensions ? "BIOS with EDD"
                                              : "BIOS";
    return "geometry " + Grouped(run.cylinders) + "/" + Grouped(run.heads) + "/" + Grouped(run.sectorsPerTrack) +
           " (cylinders/heads/sectors, " + source + ")";
}

const char* ModeText(platform::RunMode mode) {
    switch (mode) {
        case platform::RunMode::Scan: return "Scan";
        case platform::RunMode::Examination: return "Examination";
        case platform::RunMode::Repair: return "Examination and REPAIR";
        case platform::RunMode::Twinfix: return "Examination and TWINFIX";
    }
    // The switch has no default, so a compiler can warn when a new mode lacks its text.
    return "";
}

// After a repair, what it did to the pairs the grids show as the comparison found them.
std::string RepairText(const RunRecord& record) {
    // The run must be present; DrawDiskMap turns to NoRunMap before this when it is not.
    const platform::RunMode mode = record.run->mode;
    if (mode != platform::RunMode::Repair && mode != platform::RunMode::Twinfix) return "";
    int64_t written = 0;
    // Only writes that succeeded count: three notes with one failed give "wrote 2 sectors".
    for (const platform::SectorWriteNote& w : record.writes) written += w.written ? 1 : 0;
    return std::string("; the pairs as compared before ") + (mode == platform::RunMode::Repair ? "REPAIR" : "TWINFIX") +
           " wrote " + Counted(written, "sector", "sectors");
}

// The FATs of the table with a second copy, each numbered as its row; the pairs the deep
// scan compared and left out of the table.
void TakeFats(MapScene& scene) {
    const RunRecord& record = scene.input.record;
    int number = 0;
    for (size_t i = 0; i < record.rows.size(); ++i) {
        const platform::FatRowNote& row = record.rows[i];
        if (!row.printed) {
            if (row.secondFound) scene.leftOut.push_back(&row);
            continue;
        }
        // Counts each printed row, even one without a second copy, to keep in step with the table.
        // If the second of three printed rows has no second copy, the maps are numbered 1 and 3.
        ++number;
        if (!row.secondFound) continue;
        MapFat fat{number, &row, &RowPairs(record, i), PairClass::Good};
        // Starts from Good and keeps the worse of the two at each run, so one bad run is enough to
        // mark the whole FAT.
        fat.pairs->EachRun([&](const PairRun& run) { fat.worst = Worse(fat.worst, run.state); });
        scene.fats.push_back(fat);
    }
}

// The file system of each FAT, as the inference found it, when it was looked for.
void TakeFileSystems(MapScene& scene) {
    const std::vector<FileSystemFinding>* findings = scene.input.fileSystems;
    // No findings at all leaves the list empty, whereas a FAT that matches none of them still gets
    // an entry, with a null finding.
    if (findings == nullptr) return;
    const MapReading* reading = scene.input.reading;
    for (const MapFat& fat : scene.fats) {
        MapFileSystem fs{fat.number, fat.row, nullptr, nullptr};
        for (size_t i = 0; i < findings->size() && fs.finding == nullptr; ++i) {
            // A finding belongs to a FAT when both start their first copy at the same sector; the
            // loop ends at the first match.
            if ((*findings)[i].fat1Lba != static_cast<uint64_t>(fat.row->fat1Start)) continue;
            fs.finding = &(*findings)[i];
            // Nestings run parallel to the findings, so the same index serves both; the size check
            // covers a reading with fewer of them.
            if (reading != nullptr && i < reading->nestings.size() && reading->nestings[i]) fs.nesting = &*reading->nestings[i];
        }
        scene.fileSystems.push_back(fs);
    }
}

// What a screen reader says of the picture: the disk, each FAT's counts, the unreadable
// candidates, the tables and boot sectors that are not intact.
std::string Description(const MapScene& scene) {
    // Reads the sector totals of the scene, so it can be called only once DrawDiskMap has set
    // them.
    std::string text = DiskName(scene.run) + ", " + Counted(scene.diskSectors, "sector", "sectors") + ", " +
                       GeometryText(scene.run) + "; " + SpanText(0, scene.examinedSectors) + " examined. ";
    if (scene.fats.empty()) text += "No FAT with a second copy found. ";
    for (const MapFat& fat : scene.fats) {
        const auto counts = fat.pairs->Counts();
        text += "FAT " + Grouped(fat.number) + " at " + LocationText(fat.row->fat1Start, scene.run) + ", " +
                Counted(fat.row->fatSize, "pair", "pairs") + ":";
        for (size_t c = 0; c < PAIR_CLASS_COUNT; ++c)
            text += std::string(c == 0 ? " " : ", ") + Grouped(counts[c]) + " " + PairClassName(static_cast<PairClass>(c));
        text += ". ";
    }
    int64_t unreadable = 0;
    // Each range holds several sectors, so the counts are summed: ranges of 3 and 5 give "8
    // candidates".
    for (const LbaRange& range : scene.input.record.unreadableCandidates) unreadable += range.count;
    if (unreadable > 0) text += Counted(unreadable, "candidate", "candidates") + " could not be read. ";
    if (scene.input.reading != nullptr)
        for (const DiskStructure& s : scene.input.reading->structures)
            if (s.content != SectorContent::Intact) text += StructureName(scene, s) + ": " + ContentName(s.content) + ". ";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Title and description are escaped here, since a path may hold characters such as & or <. The
// body goes in as it is and must already be valid markup. The width is fixed at 1200 units, and
// only the height varies.
std::string Document(const std::string& title, const std::string& description, const std::string& body,
                     double height) {
    const std::string h = Coordinate(height);
    return std::string(MAP_OPENING) +
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"" + h + "\" viewBox=\"0 0 1200 " + h +
           "\" font-family=\"sans-serif\" role=\"img\" aria-labelledby=\"mapTitle mapDesc\">\n"
           "<title id=\"mapTitle\">" + XmlText(title) + "</title>\n"
           "<desc id=\"mapDesc\">" + XmlText(description) + "</desc>\n"
           "<defs>\n" + CELL_GAPS_PATTERN + NOT_EXAMINED_PATTERN + FILE_SYSTEM_PATTERNS + "</defs>\n"
           "<rect width=\"1200\" height=\"" + h + "\" fill=\"#FFFFFF\"/>\n" + body + "</svg>\n";
}

// Has no run to ask for a disk or a geometry, so it writes two lines of text and leaves the layout
// without grids.
DiskMap NoRunMap(const DiskMapInput& input) {
    SvgCanvas canvas;
    canvas.Text(STRIP_LEFT, 30, std::string("Quorvan ") + PROGRAM_VERSION + " disk map", 20, "font-weight=\"bold\"");
    canvas.Text(STRIP_LEFT, 54, "The run ended before it took a disk: nothing to draw. " + input.date);
    DiskMap map;
    map.layout.height = 76;
    map.svg = Document("Quorvan disk map: no disk", "The run ended before it took a disk.", canvas.Body(), 76);
    return map;
}

}  // namespace

// The end is exclusive: 0 and 2048 give "sectors 0 to 2,047", 5 and 6 give "sector 5". The empty
// case is tested first, which also keeps end - 1 from wrapping at 0.
std::string SpanText(uint64_t first, uint64_t end) {
    if (end <= first) return "no sector";
    if (end == first + 1) return "sector " + Grouped(first);
    return "sectors " + Grouped(first) + " to " + Grouped(end - 1);
}

// Numbers start at 1, so 0 can stand for no FAT of the map starting there.
int FatNumber(const MapScene& scene, uint64_t fat1Lba) {
    for (const MapFat& fat : scene.fats)
        if (static_cast<uint64_t>(fat.row->fat1Start) == fat1Lba) return fat.number;
    return 0;
}

std::string LocationText(int64_t lba, const platform::RunNote& run) {
    // Without a usable cylinder size there is no cylinder, head and sector to name, so the sector
    // number stands alone.
    if (SectorsPerCylinder(run) <= 0) return "sector " + Grouped(lba);
    const RunPlace place = PlaceOf(lba, run);
    return "sector " + Grouped(lba) + " (" + Grouped(place.cylinder) + "/" + Grouped(place.head) + "/" +
           Grouped(place.sector) + ")";
}

// Takes y as the baseline of the label and returns the x where the next entry can begin. The
// label's width is estimated at 7.2 units a byte: ten letters at x = 24 give 24 + 12 + 5 + 72 + 18
// = 131.
double LegendEntry(SvgCanvas& canvas, double x, double y, const std::string& fill, const std::string& label) {
    canvas.Rect(x, y - LEGEND_SWATCH + 2, LEGEND_SWATCH, LEGEND_SWATCH, fill);
    canvas.Text(x + LEGEND_SWATCH + 5, y, label);
    return x + LEGEND_SWATCH + 5 + 7.2 * static_cast<double>(label.size()) + 18;
}

DiskMap DrawDiskMap(const DiskMapInput& input) {
    if (!input.record.run) return NoRunMap(input);
    const platform::RunNote& run = *input.record.run;
    MapScene scene{input, run, 0, 0, {}, {}, {}};
    TakeFats(scene);
    TakeFileSystems(scene);
    // A negative count becomes 0 before the cast, which would otherwise make it a huge unsigned
    // number.
    scene.examinedSectors = static_cast<uint64_t>(std::max<int32_t>(run.examinedSectors, 0));
    const AttachedDisk* disk = DiskOf(run, input.facts);
    // The disk is never shown smaller than what was examined, and when no attached disk is found
    // for the run the examined count stands in for its size.
    scene.diskSectors = std::max(disk != nullptr ? disk->sectors : 0, scene.examinedSectors);

    DiskMap map;
    SvgCanvas canvas;
    const std::string path = disk != nullptr ? disk->path : "";
    canvas.Text(STRIP_LEFT, 30,
                "Quorvan disk map: " + DiskName(run) + (path.empty() ? "" : ", " + Shortened(path, HEADING_PATH_ROOM)),
                20, "font-weight=\"bold\"");
    canvas.Text(STRIP_LEFT, 52,
                Counted(scene.diskSectors, "sector", "sectors") + " (" + SectorsAsSize(scene.diskSectors) + "), " +
                    GeometryText(run));
    canvas.Text(STRIP_LEFT, 70, std::string(ModeText(run.mode)) + " of " + input.date + ", Quorvan " + PROGRAM_VERSION +
                                    RepairText(input.record));
    // The drawing functions return the height they used, so y is always the top of the next part:
    // a strip 100 high puts the first grid at 186.
    double y = 86;
    y += DrawStrip(scene, canvas, y, map.layout);
    for (const MapFat& fat : scene.fats) {
        // The layout entry is added before the drawing that fills it, which keeps the grids in the
        // order of the scene's FATs.
        map.layout.grids.emplace_back();
        y += DrawGrid(scene, fat, canvas, y, map.layout.grids.back());
    }
    map.layout.height = y;
    map.svg = Document("Quorvan disk map of " + DiskName(run) + (path.empty() ? "" : " (" + path + ")"),
                       Description(scene), canvas.Body(), y);
    return map;
}

}  // namespace host
