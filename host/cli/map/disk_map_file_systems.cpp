// The file systems on the map: each numbered as its FAT, drawn above the strip over its
// extent (hatched when it lies inside another file system found, striped over the extents
// its candidates span when it is not pinned down), and listed below the strip with its
// geometry or, in the stderr line's words, why it is not pinned down.
#include <algorithm>

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"
#include "host/cli/recover/nesting_words.h"
#include "host/cli/notices/finding_line.h"
#include "host/filesystem/find/inference.h"

namespace host {

const char FILE_SYSTEM_PATTERNS[] =
    "<pattern id=\"insideFileSystem\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\""
    " patternTransform=\"rotate(-45)\"><rect width=\"6\" height=\"6\" fill=\"#FFFFFF\"/>"
    "<rect width=\"3\" height=\"6\" fill=\"#CC79A7\"/></pattern>\n"
    "<pattern id=\"notPinnedDown\" width=\"4\" height=\"10\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"4\" height=\"10\" fill=\"#FFFFFF\"/><rect width=\"2\" height=\"10\" fill=\"#CC79A7\"/></pattern>\n";

namespace {

constexpr char FILE_SYSTEM_COLOUR[] = "#CC79A7";  // reddish purple: no state's colour
constexpr char INSIDE_FILL[] = "url(#insideFileSystem)";
constexpr char NOT_PINNED_FILL[] = "url(#notPinnedDown)";
constexpr size_t CLAUSES_ROOM = 140;  // characters of clauses an indented line takes
constexpr size_t LEFT_OUT_NAMED = 4;

const char* SourceText(const FileSystemFinding& f) {
    switch (f.source) {
        case GeometrySource::BootSector: return "from its boot sector";
        case GeometrySource::BackupBootSector: return "from its backup boot sector";
        case GeometrySource::Inferred: return f.settled ? "as --geometry settles it" : "worked out from its FAT and folders";
    }
    return "";
}

std::string Label(const MapFileSystem& fs) { return "[" + Grouped(fs.number) + "]"; }

std::string GeometryText(const MapFileSystem& fs) {
    const FatGeometry& g = *fs.finding->geometry;
    return Label(fs) + " " + FatTypeName(g.type) + " at sector " + Grouped(g.start) + ", " +
           Counted(g.sectors, "sector", "sectors") + " (" + SectorsAsSize(g.sectors) + "), " + SourceText(*fs.finding);
}

// Where a file system inside another lies, as standard error says it; empty for one of the disk.
std::string NestedText(const MapScene& scene, const MapFileSystem& fs) {
    if (fs.nesting == nullptr) return "";
    return NestingText(*fs.nesting, *scene.input.fileSystems) + ", no file system of the disk";
}

std::string PlacedText(const MapScene& scene, const MapFileSystem& fs) {
    const std::string nested = NestedText(scene, fs);
    return GeometryText(fs) + (nested.empty() ? "" : "; " + nested);
}

// `text`'s clauses (split after each "; ") packed into indented lines of at most CLAUSES_ROOM.
void AddClauses(std::vector<ListLine>& lines, const std::string& text) {
    std::string line;
    for (size_t from = 0; from < text.size();) {
        const size_t cut = text.find("; ", from);
        const std::string clause = text.substr(from, cut == std::string::npos ? std::string::npos : cut + 1 - from);
        from = cut == std::string::npos ? text.size() : cut + 2;
        if (!line.empty() && line.size() + 1 + clause.size() > CLAUSES_ROOM) {
            lines.push_back({line, true});
            line.clear();
        }
        line += (line.empty() ? "" : " ") + clause;
    }
    if (!line.empty()) lines.push_back({line, true});
}

std::string LeftOutText(const platform::FatRowNote& row) {
    const std::string why = row.leftOut == platform::LeftOutReason::InvalidEntries
                                ? "its first sectors hold entries no FAT of their size can"
                                : "most of its pairs fail the FAT-shape test";
    return "the FAT pair at sector " + Grouped(row.fat1Start) + " (" + why + ")";
}

// The sectors a file system not pinned down may span: those of its candidates, or its
// FAT's two copies when none is left.
std::pair<uint64_t, uint64_t> CandidateSpan(const FileSystemFinding& f) {
    uint64_t first = f.fat1Lba, end = f.fat2Lba + f.fatSize;
    for (const FatGeometry& g : f.candidates) {
        first = std::min(first, g.start);
        end = std::max(end, g.start + g.sectors);
    }
    return {first, end};
}

}  // namespace

void DrawFileSystemBand(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    for (const MapFileSystem& fs : scene.fileSystems) {
        if (fs.finding == nullptr) continue;
        const FileSystemFinding& f = *fs.finding;
        uint64_t first = 0, count = 0;
        std::string fill = FILE_SYSTEM_COLOUR, title;
        if (f.geometry) {
            first = f.geometry->start;
            count = f.geometry->sectors;
            if (fs.nesting != nullptr) fill = INSIDE_FILL;
            title = PlacedText(scene, fs);
        } else {
            const auto [from, end] = CandidateSpan(f);
            first = from;
            count = end - from;
            fill = NOT_PINNED_FILL;
            title = Label(fs) + " " + FindingLine(f);
        }
        DrawMark(canvas, scale, first, count, top, 10, fill, title);
        // The number, and what sets the file system apart where the mark has room for it.
        std::string label = Label(fs);
        if (!f.geometry) label += " not pinned down";
        if (fs.nesting != nullptr) label += " inside [" + Grouped(FatNumber(scene, (*scene.input.fileSystems)[fs.nesting->outer].fat1Lba)) + "]";
        const double width = scale.Width(first, count);
        if (width < 6 * static_cast<double>(label.size()) + 6) label = Label(fs);
        if (width >= 24) canvas.Text(scale.X(first) + 3, top - 3, label, 10);
    }
}

LegendLine FileSystemLegend(const MapScene& scene) {
    if (scene.input.fileSystems == nullptr) return {};
    LegendLine line = {{FILE_SYSTEM_COLOUR, "file system (above the strip), numbered as its FAT"}};
    const auto any = [&](auto test) { return std::any_of(scene.fileSystems.begin(), scene.fileSystems.end(), test); };
    if (any([](const MapFileSystem& fs) { return fs.nesting != nullptr; }))
        line.push_back({INSIDE_FILL, "inside another file system found"});
    if (any([](const MapFileSystem& fs) { return fs.finding != nullptr && !fs.finding->geometry; }))
        line.push_back({NOT_PINNED_FILL, "not pinned down: the extent its candidates span (why: below)"});
    return line;
}

double DrawFileSystemList(const MapScene& scene, SvgCanvas& canvas, double top) {
    std::vector<ListLine> lines;
    if (scene.input.fileSystems == nullptr) lines.push_back({"File systems: not looked for in this run (--file-systems finds them)."});
    else if (scene.fileSystems.empty() && scene.leftOut.empty()) lines.push_back({"File systems: none placed."});
    for (const MapFileSystem& fs : scene.fileSystems) {
        if (fs.finding == nullptr) {
            lines.push_back({Label(fs) + " FAT at sector " + Grouped(fs.row->fat1Start) +
                             ": no file system looked for: its copies run past the end of the disk"});
        } else if (!fs.finding->geometry) {
            const auto [reason, rest] = NotPinnedLine(*fs.finding);
            lines.push_back({Label(fs) + " " + reason});
            AddClauses(lines, rest);
        } else {
            lines.push_back({GeometryText(fs) + (fs.nesting != nullptr ? ";" : "")});
            if (fs.nesting != nullptr) lines.push_back({NestedText(scene, fs), true});
        }
    }
    if (scene.input.fileSystems != nullptr && !scene.leftOut.empty()) {
        std::string text = "Left out of the table by the deep scan, so no file system looked for: ";
        for (size_t i = 0; i < scene.leftOut.size() && i < LEFT_OUT_NAMED; ++i)
            text += (i == 0 ? "" : "; ") + LeftOutText(*scene.leftOut[i]);
        if (scene.leftOut.size() > LEFT_OUT_NAMED) text += "; and " + Grouped(scene.leftOut.size() - LEFT_OUT_NAMED) + " more";
        lines.push_back({text});
    }
    return DrawList(canvas, top, lines);
}

}  // namespace host
