// The partition tables and boot sectors on the map: a mark for each in the band below the
// unreadable candidates, in one colour where it is intact and another where it is wiped
// (zeros or fdisk's filler), and a list of those not intact below the strip.
#include <algorithm>

#include "host/cli/map/disk_map_parts.h"
#include "host/cli/map/svg_text.h"

namespace host {

namespace {

// From the palette of the states, apart from them: bluish green, orange, sky blue.
constexpr char INTACT_COLOUR[] = "#009E73";
constexpr char WIPED_COLOUR[] = "#E69F00";
constexpr char OTHER_COLOUR[] = "#56B4E9";
constexpr size_t NAMED = 8;  // structures not intact the list names one a line

const char* Fill(SectorContent c) {
    switch (c) {
        case SectorContent::Intact: return INTACT_COLOUR;
        case SectorContent::Blank:
        case SectorContent::Filler: return WIPED_COLOUR;
        case SectorContent::Other: return OTHER_COLOUR;
        case SectorContent::Unreadable: break;
    }
    return STATE_COLOURS[static_cast<size_t>(PairClass::Unreadable)];
}

// Which of a mark's structures gives it its colour: a wiped one first.
int Weight(SectorContent c) {
    switch (c) {
        case SectorContent::Intact: return 0;
        case SectorContent::Other: return 1;
        case SectorContent::Unreadable: return 2;
        case SectorContent::Blank:
        case SectorContent::Filler: break;
    }
    return 3;
}

const std::vector<DiskStructure>& Structures(const MapScene& scene) {
    static const std::vector<DiskStructure> NONE;
    return scene.input.reading != nullptr ? scene.input.reading->structures : NONE;
}

const char* KindName(StructureKind kind) {
    switch (kind) {
        case StructureKind::Mbr: return "the MBR";
        case StructureKind::Ebr: return "the EBR";
        case StructureKind::GptHeader: return "the GPT header";
        case StructureKind::BackupGptHeader: return "the backup GPT header";
        case StructureKind::BootSector: return "the boot sector";
        case StructureKind::FsInfo: return "the FSInfo sector";
        case StructureKind::BackupBootSector: return "the backup boot sector";
        case StructureKind::BackupFsInfo: break;
    }
    return "the backup FSInfo sector";
}

void DrawGroup(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top,
               const std::vector<const DiskStructure*>& group) {
    SectorContent worst = SectorContent::Intact;
    std::string title;
    for (const DiskStructure* s : group) {
        if (Weight(s->content) > Weight(worst)) worst = s->content;
        title += (title.empty() ? "" : "; ") + StructureName(scene, *s) + ": " + ContentName(s->content);
    }
    const uint64_t first = group.front()->lba;
    DrawMark(canvas, scale, first, group.back()->lba + 1 - first, top, 10, Fill(worst), title);
}

}  // namespace

const char* ContentName(SectorContent content) {
    switch (content) {
        case SectorContent::Intact: return "intact";
        case SectorContent::Blank: return "wiped: zeros";
        case SectorContent::Filler: return "wiped: fdisk's filler (F6h)";
        case SectorContent::Other: return "something else is there";
        case SectorContent::Unreadable: break;
    }
    return "could not be read";
}

std::string StructureName(const MapScene& scene, const DiskStructure& s) {
    std::string name = KindName(s.kind);
    if (s.fat1Lba) {
        const int number = FatNumber(scene, *s.fat1Lba);
        name += number > 0 ? " of [" + Grouped(number) + "]" : " of the FAT at sector " + Grouped(*s.fat1Lba);
    }
    return name + " at " + LocationText(static_cast<int64_t>(s.lba), scene.run);
}

// Structures whose marks would touch share one, so that an FSInfo sector beside its boot
// sector is not drawn over it.
void DrawStructureBand(const MapScene& scene, const StripScale& scale, SvgCanvas& canvas, double top) {
    std::vector<const DiskStructure*> group;
    for (const DiskStructure& s : Structures(scene)) {
        if (!group.empty() && scale.X(s.lba) > scale.X(group.back()->lba) + MIN_MARK_WIDTH + 1) {
            DrawGroup(scene, scale, canvas, top, group);
            group.clear();
        }
        group.push_back(&s);
    }
    if (!group.empty()) DrawGroup(scene, scale, canvas, top, group);
}

LegendLine StructureLegend(const MapScene& scene) {
    if (scene.input.reading == nullptr) return {};
    LegendLine line = {{"", "Tables and boot sectors (lowest row):"},
                       {INTACT_COLOUR, "intact"},
                       {WIPED_COLOUR, "wiped (zeros or fdisk's filler)"}};
    const auto any = [&](SectorContent c) {
        const std::vector<DiskStructure>& all = Structures(scene);
        return std::any_of(all.begin(), all.end(), [&](const DiskStructure& s) { return s.content == c; });
    };
    if (any(SectorContent::Other)) line.push_back({OTHER_COLOUR, "something else there"});
    if (any(SectorContent::Unreadable)) line.push_back({Fill(SectorContent::Unreadable), "could not be read"});
    return line;
}

double DrawStructureList(const MapScene& scene, SvgCanvas& canvas, double top) {
    if (scene.input.reading == nullptr) return 0;
    std::vector<const DiskStructure*> notIntact;
    for (const DiskStructure& s : Structures(scene))
        if (s.content != SectorContent::Intact) notIntact.push_back(&s);
    std::vector<ListLine> lines;
    if (notIntact.empty()) lines.push_back({"Tables and boot sectors: every one looked at is intact."});
    else lines.push_back({"Tables and boot sectors not intact:"});
    for (size_t i = 0; i < notIntact.size() && i < NAMED; ++i)
        lines.push_back({StructureName(scene, *notIntact[i]) + ": " + ContentName(notIntact[i]->content), true});
    if (notIntact.size() > NAMED) lines.push_back({"and " + Grouped(notIntact.size() - NAMED) + " more", true});
    return 8 + DrawList(canvas, top + 8, lines);
}

}  // namespace host
