// The disk map (--map FILE.svg): the SVG rendered to pixels and looked at where a FAT's
// cells and the strip's marks must be, and read back by an XML parser to find each mark's
// place and words, on records of known damage, on the sample disk and on a ddrescue image;
// the XML checker accepts it whatever a path holds; the text helpers; the pair states kept
// run by run; the refusals of the option.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "disk_fixture.h"
#include "dos_disks.h"
#include "host/cli/map/disk_map.h"
#include "host/cli/watch/pair_runs.h"
#include "host/cli/map/svg_text.h"
#include "png_image.h"
#include "shell_run.h"

namespace {

using host::PairClass;
using testing_support::ColourOf;
using testing_support::HexOf;
using testing_support::PngImage;
using testing_support::RunProgramBinary;

const std::string BLUE = "#0072B2", YELLOW = "#F0E442", VERMILLION = "#D55E00", BLACK = "#000000";
const std::string WHITE = "#FFFFFF", EXAMINED = "#D9D9D9", FILE_SYSTEM = "#CC79A7";

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The SVG file at `svg` rendered at its own size (1 unit a pixel).
PngImage Render(const std::string& svg) {
    const std::string png = svg + ".png";
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + svg + "'").c_str()), 0);
    PngImage image;
    std::string error;
    EXPECT_TRUE(image.Read(png, error)) << error;
    return image;
}

bool XmlAccepts(const std::string& svg) { return std::system(("xmllint --noout '" + svg + "'").c_str()) == 0; }

// An element of the SVG as Python's XML parser reads it.
struct SvgElement {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::optional<std::string> title;  // of its <title> child
    double Number(const std::string& name) const {
        const auto at = attributes.find(name);
        return at == attributes.end() ? NAN : std::stod(at->second);
    }
    std::string Attribute(const std::string& name) const {
        const auto at = attributes.find(name);
        return at == attributes.end() ? "" : at->second;
    }
};

// The elements of the SVG file at `svg` in document order; a failure when it is not
// well-formed XML or not an SVG document.
std::vector<SvgElement> ReadSvg(const std::string& svg) {
    const std::string command = "python3 '" QUORVAN_SOURCE_DIR "/tests/support/svg_elements.py' '" + svg + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    std::vector<SvgElement> elements;
    if (status != 0) {
        ADD_FAILURE() << "the XML parser refused " << svg;
        return elements;
    }
    for (const auto& e : nlohmann::json::parse(out)) {
        SvgElement element{e["tag"], {}, e["text"], std::nullopt};
        for (const auto& [name, value] : e["attributes"].items()) element.attributes[name] = value;
        if (!e["title"].is_null()) element.title = e["title"].get<std::string>();
        elements.push_back(element);
    }
    return elements;
}

// The SVG `text` written to a temporary file and read back.
std::vector<SvgElement> ParseSvg(const std::string& text, const std::string& name) {
    const std::string path = testdisk::TempPath(name);
    WriteText(path, text);
    return ReadSvg(path);
}

// The rectangles whose top is `y` (a band of the strip), in document order.
std::vector<SvgElement> RectsAt(const std::vector<SvgElement>& svg, double y) {
    std::vector<SvgElement> rects;
    for (const SvgElement& e : svg)
        if (e.tag == "rect" && std::abs(e.Number("y") - y) < 0.01) rects.push_back(e);
    return rects;
}

// The texts of the <text> elements, one a line.
std::vector<std::string> Texts(const std::vector<SvgElement>& svg) {
    std::vector<std::string> texts;
    for (const SvgElement& e : svg)
        if (e.tag == "text") texts.push_back(e.text);
    return texts;
}

bool HaveTexts(const std::vector<SvgElement>& svg, const std::string& text) {
    const std::vector<std::string> texts = Texts(svg);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Pairs given one letter a pair (g good, r repairable, b bad, u unreadable).
host::PairRuns PairsOf(const std::string& letters) {
    host::PairRuns runs;
    for (size_t i = 0; i < letters.size(); ++i)
        runs.Add(static_cast<int32_t>(i), static_cast<PairClass>(std::string("grbu").find(letters[i])));
    return runs;
}

std::string RunsText(const host::PairRuns& runs) {
    std::string text;
    runs.EachRun([&](const host::PairRun& r) {
        text += std::to_string(r.first) + "+" + std::to_string(r.count) + "grbu"[static_cast<int>(r.state)] + " ";
    });
    return text;
}

TEST(PairRuns, PairsOfOneStateInOrderJoinAndAnyChangeOrGapStartsARun) {
    struct Case {
        std::vector<std::pair<int32_t, PairClass>> pairs;
        std::string runs;
    };
    const PairClass G = PairClass::Good, R = PairClass::Repairable, U = PairClass::Unreadable;
    const Case cases[] = {
        {{}, ""},
        {{{0, G}, {1, G}, {2, G}}, "0+3g "},
        {{{0, G}, {1, R}, {2, R}, {3, G}}, "0+1g 1+2r 3+1g "},
        {{{0, G}, {2, G}}, "0+1g 2+1g "},  // pair 1 never noted
        {{{5, U}, {6, U}, {6, U}, {3, G}, {7, U}}, "5+3u "},  // pairs 0 to 4 never noted, 6 again and 3 dropped
        {{{1 << 30, G}, {(1 << 30) + 1, G}}, "1073741824+2g "},  // a gap longer than one run holds
    };
    for (const Case& c : cases) {
        host::PairRuns runs;
        for (const auto& [pair, state] : c.pairs) runs.Add(pair, state);
        EXPECT_EQ(RunsText(runs), c.runs);
    }
    const auto counts = PairsOf("ggrrbugg").Counts();
    EXPECT_EQ(counts, (std::array<int64_t, 4>{4, 2, 1, 1}));
}

TEST(PairRuns, ACellTakesTheWorstStateOfItsPairsAndSaysWhereNoneWasNoted) {
    struct Case {
        std::string pairs;
        int64_t cellCount, perCell;
        std::string cells;  // a letter a cell, '-' where no pair was noted
    };
    const Case cases[] = {
        {"grbu", 4, 1, "grbu"},
        {"ggrg" "gggg" "bgrg" "ggug" "gg", 5, 4, "rgbug"},
        {"gggr" "rggg", 2, 4, "rr"},  // a run across the edge of two cells counts in both
        {"gg", 3, 1, "gg-"},          // a comparison cut short
    };
    for (const Case& c : cases) {
        std::string cells;
        for (const host::PairRuns::Cell& cell : PairsOf(c.pairs).Cells(c.cellCount, c.perCell))
            cells += cell.noted ? "grbu"[static_cast<int>(cell.state)] : '-';
        EXPECT_EQ(cells, c.cells) << c.pairs;
    }
}

TEST(PairRuns, TheRecorderGivesEachRowThePairsNotedBeforeItAndJoinsAdjacentUnreadableCandidates) {
    host::RunRecorder recorder;
    recorder.PairClass(0, PairClass::Repairable);  // a comparison the deep scan tried and left without a row
    recorder.PairClass(1, PairClass::Repairable);
    recorder.PairClass(0, PairClass::Good);
    recorder.PairClass(1, PairClass::Bad);
    recorder.FatRow({64, 66, 2, 1, 0, 1, true, true});
    recorder.FatRow({5000, 0, 0, 0, 0, 0, false, true});
    for (int32_t lba : {7001, 7002, 7003, 7040, 9000, 9001}) recorder.UnreadableCandidate(lba);
    const host::RunRecord& record = recorder.Record();
    ASSERT_EQ(record.rowPairs.size(), 2u);
    EXPECT_EQ(RunsText(record.rowPairs[0]), "0+1g 1+1b ");
    EXPECT_TRUE(record.rowPairs[1].Empty());
    std::string ranges;
    for (const host::LbaRange& r : record.unreadableCandidates)
        ranges += std::to_string(r.first) + "+" + std::to_string(r.count) + " ";
    EXPECT_EQ(ranges, "7001+3 7040+1 9000+2 ");
}

TEST(SvgText, XmlTextEscapesMarkupAndReplacesWhatIsNotUtf8OrAllowed) {
    const std::string R = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain /dev/sdb", "plain /dev/sdb"},
        {"a&b <c> \"d\"", "a&amp;b &lt;c&gt; &quot;d&quot;"},
        {"caf\xC3\xA9 \xF0\x9F\x92\xBE", "caf\xC3\xA9 \xF0\x9F\x92\xBE"},
        {"\xFF", R},
        {"\xC3", R},                      // cut short
        {"\xC0\xAF", R + R},              // overlong
        {"\xED\xA0\x80", R + R + R},      // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"\xEF\xBF\xBE", R + R + R},      // U+FFFE: UTF-8, but no character XML allows
        {std::string("a\x01\x1B[1mb\x7F", 8), "a" + R + R + "[1mb" + R},
        {"tab\there", "tab\there"},
    };
    for (const auto& [text, xml] : cases) EXPECT_EQ(host::XmlText(text), xml) << text;
}

TEST(SvgText, ALongPathIsShortenedInItsMiddleWithoutSplittingACharacter) {
    const struct {
        std::string text;
        size_t room;
        std::string shortened;
    } cases[] = {
        {"/dev/sdb", 8, "/dev/sdb"},
        {"/images/abcdefghij.img", 13, "/imag...j.img"},
        // Cuts in the middle of a character move off it, keeping less.
        {"/\xC3\xA9\xC3\xA9\xC3\xA9/x", 8, "/.../x"},
        {"/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/x", 9, "/\xC3\xA9.../x"},
        {"abcdef", 3, "abcdef"},                    // no room even for the dots
    };
    for (const auto& c : cases) EXPECT_EQ(host::Shortened(c.text, c.room), c.shortened) << c.text;
}

TEST(SvgText, NumbersAndSizesAsAReaderTakesThemIn) {
    const std::pair<uint64_t, std::string> grouped[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}};
    for (const auto& [n, text] : grouped) EXPECT_EQ(host::Grouped(n), text);
    const std::pair<uint64_t, std::string> sizes[] = {
        {1, "512 B"}, {2, "1.0 KiB"}, {409600, "200.0 MiB"}, {uint64_t{1} << 34, "8.0 TiB"}};
    for (const auto& [sectors, text] : sizes) EXPECT_EQ(host::SectorsAsSize(sectors), text);
    EXPECT_EQ(host::Coordinate(20), "20");
    EXPECT_EQ(host::Coordinate(696.666), "696.67");
    EXPECT_EQ(host::Coordinate(8.5), "8.5");
}

// A disk of 12,000,000 sectors whose geometry reaches 10,080,000: a FAT of ten pairs at
// 1,000,000 (worst: bad), a FAT of two million pairs at 2,000,000 with damage at chosen
// pairs (worst: unreadable), an unreadable candidate at 7,000,000, a file system over the
// first FAT and one not pinned down for the second, tables and boot sectors in each state.
constexpr uint64_t DISK_SECTORS = 12000000;
constexpr int32_t BIG_FAT = 2000000, PER_CELL = 489;  // 2,000,000 pairs over 4,096 cells

class MapPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        record.run = platform::RunNote{128, 10000, 16, 63, true, false, platform::RunMode::Scan, 10000 * 16 * 63, false};
        // A deep scan's left-out twins between them: compared, but no row of the table.
        record.rows = {{1000000, 1000010, 10, 6, 3, 1, true, true},
                       {1500000, 0, 0, 0, 0, 0, false, true},
                       {1600000, 1600004, 4, 0, 0, 4, true, false, platform::LeftOutReason::NotFatShaped},
                       {2000000, 4000000, BIG_FAT, 0, 0, 0, true, true}};
        record.rowPairs = {PairsOf("ggrrbggg" "rg"), {}, PairsOf("bbbb"), BigFat()};
        record.unreadableCandidates = {{7000000, 1}};
        facts.commandWords = {"1"};
        facts.biosDisks = {{"/dev/disk&map", DISK_SECTORS, false}};
        host::FileSystemFinding finding;
        finding.fat1Lba = 1000000;
        finding.fat2Lba = 1000010;
        finding.fatSize = 10;
        finding.geometry = host::FatGeometry{};
        finding.geometry->start = 900000;
        finding.geometry->sectors = 1000000;
        findings = {finding, Refused()};
        reading.nestings = {std::nullopt, std::nullopt};
        using host::SectorContent;
        using host::StructureKind;
        reading.structures = {{StructureKind::Mbr, 0, SectorContent::Blank, std::nullopt},
                              {StructureKind::BootSector, 900000, SectorContent::Filler, 1000000},
                              {StructureKind::FsInfo, 900001, SectorContent::Intact, 1000000},
                              {StructureKind::Ebr, 8000000, SectorContent::Intact, std::nullopt},
                              {StructureKind::Ebr, 9000000, SectorContent::Other, std::nullopt},
                              {StructureKind::BackupGptHeader, DISK_SECTORS - 1, SectorContent::Unreadable, std::nullopt}};
        map = host::DrawDiskMap({record, facts, "2026-12-24 10:00 UTC", &findings, &reading});
        path = testdisk::TempPath("map-picture.svg");
        WriteText(path, map.svg);
    }

    // The file system of the big FAT (FAT 3, the table's third row): two geometries fit,
    // one reaching sector 5,000,000, the other 6,999,999.
    static host::FileSystemFinding Refused() {
        host::FileSystemFinding f;
        f.fat1Lba = 2000000;
        f.fat2Lba = 4000000;
        f.fatSize = BIG_FAT;
        f.refusal.kind = host::RefusalKind::SeveralFit;
        for (const auto& [cluster, root, sectors] : {std::tuple{64u, 512u, 3000001u}, std::tuple{32u, 1024u, 5000001u}}) {
            host::FatGeometry g;
            g.start = 1999999;
            g.sectors = sectors;
            g.sectorsPerCluster = cluster;
            g.rootEntries = root;
            f.candidates.push_back(g);
        }
        return f;
    }

    // Good everywhere but: one unreadable pair inside cell 5, a bad pair as the last of
    // cell 7, a repairable one as the first of cell 8, repairable and bad pairs in cell 9.
    static host::PairRuns BigFat() {
        std::vector<PairClass> states(BIG_FAT, PairClass::Good);
        states[5 * PER_CELL + 100] = PairClass::Unreadable;
        states[8 * PER_CELL - 1] = PairClass::Bad;
        states[8 * PER_CELL] = PairClass::Repairable;
        states[9 * PER_CELL + 3] = PairClass::Repairable;
        states[9 * PER_CELL + 4] = PairClass::Bad;
        host::PairRuns runs;
        for (int32_t i = 0; i < BIG_FAT; ++i) runs.Add(i, states[static_cast<size_t>(i)]);
        return runs;
    }

    void SetUp() override {
        if (!Have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }

    static double StripX(uint64_t lba) {
        return host::STRIP_LEFT + host::STRIP_WIDTH * static_cast<double>(lba) / static_cast<double>(DISK_SECTORS);
    }
    // The colour at the middle of cell `cell` of grid `grid`.
    static std::string CellColour(const PngImage& image, const host::MapGrid& grid, int64_t cell) {
        const double x = grid.left + static_cast<double>(cell % host::GRID_COLUMNS) * host::CELL_PITCH + 4;
        const double y = grid.top + static_cast<double>(cell / host::GRID_COLUMNS) * host::CELL_PITCH + 4;
        return HexOf(image.At(x, y));
    }

    static host::RunRecord record;
    static host::RunFacts facts;
    static std::vector<host::FileSystemFinding> findings;
    static host::MapReading reading;
    static host::DiskMap map;
    static std::string path;
};

host::RunRecord MapPicture::record;
host::RunFacts MapPicture::facts;
std::vector<host::FileSystemFinding> MapPicture::findings;
host::MapReading MapPicture::reading;
host::DiskMap MapPicture::map;
std::string MapPicture::path;

TEST_F(MapPicture, EachCellOfASmallFatIsOnePairInTheColourOfItsState) {
    const PngImage image = Render(path);
    ASSERT_EQ(image.Width(), 1200u);
    ASSERT_EQ(map.layout.grids.size(), 2u);  // rows without a second copy or left out have no grid
    const host::MapGrid& grid = map.layout.grids[0];
    EXPECT_EQ(grid.pairsPerCell, 1);
    EXPECT_EQ(grid.cellCount, 10);
    const std::string expected[] = {BLUE, BLUE, YELLOW, YELLOW, VERMILLION, BLUE, BLUE, BLUE, YELLOW, BLUE, WHITE};
    for (int64_t cell = 0; cell < 11; ++cell) EXPECT_EQ(CellColour(image, grid, cell), expected[cell]) << cell;
    // Two cells of one colour side by side keep their gap.
    EXPECT_EQ(HexOf(image.At(grid.left + host::CELL_PITCH * 2 + 8.5, grid.top + 4)), WHITE);
}

TEST_F(MapPicture, ACellOfManyPairsTakesTheWorstOfThemAndTheScaleIsSaid) {
    const PngImage image = Render(path);
    ASSERT_EQ(map.layout.grids.size(), 2u);
    const host::MapGrid& grid = map.layout.grids[1];
    EXPECT_EQ(grid.pairsPerCell, PER_CELL);
    EXPECT_EQ(grid.cellCount, (BIG_FAT + PER_CELL - 1) / PER_CELL);
    const std::pair<int64_t, std::string> cells[] = {{0, BLUE},      {4, BLUE},      {5, BLACK},
                                                     {6, BLUE},      {7, VERMILLION}, {8, YELLOW},
                                                     {9, VERMILLION}, {10, BLUE},     {grid.cellCount - 1, BLUE},
                                                     {grid.cellCount, WHITE}};
    for (const auto& [cell, colour] : cells) EXPECT_EQ(CellColour(image, grid, cell), colour) << cell;
    EXPECT_NE(map.svg.find("Each cell is a run of 489 pairs in order, in the worst state among them"),
              std::string::npos);
    EXPECT_NE(map.svg.find("good 1,999,995"), std::string::npos);
    EXPECT_NE(map.svg.find("unreadable 1"), std::string::npos);
}

TEST_F(MapPicture, TheStripShowsTheFileSystemTheFatsTheUnreadableCandidateAndWhereTheBiosStops) {
    const PngImage image = Render(path);
    const host::MapLayout& l = map.layout;
    const double strip = l.stripTop + l.stripHeight / 2;
    const double bands[] = {l.fileSystemTop + l.bandHeight / 2, l.unreadableTop + l.bandHeight / 2};
    struct Look {
        double x, y;
        std::string colour;
    };
    const Look looks[] = {
        {StripX(500000), strip, EXAMINED},
        {StripX(1000000) + 0.5, strip, VERMILLION},  // the small FAT's copies: its worst pair is bad
        {StripX(2500000), strip, BLACK},             // the big FAT's copy 1: its worst is unreadable
        {StripX(5000000), strip, BLACK},             // and its copy 2
        {StripX(6500000), strip, EXAMINED},
        {StripX(10000000), strip, EXAMINED},
        {StripX(1400000), bands[0], FILE_SYSTEM},
        {StripX(800000), bands[0], WHITE},
        {StripX(1950000), bands[0], WHITE},
        {StripX(7000000) + 1, bands[1], BLACK},
        {StripX(7000000) - 4, bands[1], WHITE},
        {StripX(7000000) + 6, bands[1], WHITE},
    };
    for (const Look& look : looks) EXPECT_EQ(HexOf(image.At(look.x, look.y)), look.colour) << look.x;
    // Beyond sector 10,080,000 the strip is hatched, dark strokes on white, where the
    // examined part is one even grey.
    const auto stripes = [&](double from, double to) {
        int dark = 0, white = 0;
        for (double x = from; x < to; x += 1) {
            const testing_support::Rgb c = image.At(x, strip);
            dark += c.r < 0xA0;
            white += HexOf(c) == WHITE;
        }
        return std::make_pair(dark, white);
    };
    const auto [dark, white] = stripes(StripX(10080000) + 2, StripX(DISK_SECTORS) - 1);
    EXPECT_GT(dark, 10);
    EXPECT_GT(white, 10);
    EXPECT_EQ(stripes(StripX(6000000), StripX(10000000)), std::make_pair(0, 0));
}

TEST_F(MapPicture, TheDocumentIsSelfContainedAndTheXmlCheckerAcceptsIt) {
    if (!Have("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    EXPECT_TRUE(XmlAccepts(path));
    const std::string& svg = map.svg;
    EXPECT_NE(svg.find("<title id=\"mapTitle\">Quorvan disk map of BIOS disk 1 (/dev/disk&amp;map)</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<desc id=\"mapDesc\">BIOS disk 1, 12,000,000 sectors"), std::string::npos);
    EXPECT_NE(svg.find("2026-12-24 10:00 UTC, Quorvan "), std::string::npos);
    for (const char* outside : {"<script", "href", "<image", "@import", "url(http", "font-face"})
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;

    // Whatever bytes the path holds, and a run that never took a disk.
    host::RunFacts odd = facts;
    odd.biosDisks[0].path = std::string("/tmp/\x01<a>\xFF\xC3(\"b\".img");
    const std::string oddPath = testdisk::TempPath("map-odd.svg");
    WriteText(oddPath, host::DrawDiskMap({record, odd, "now"}).svg);
    EXPECT_TRUE(XmlAccepts(oddPath));
    const host::RunRecord none;
    WriteText(oddPath, host::DrawDiskMap({none, facts, "now"}).svg);
    EXPECT_TRUE(XmlAccepts(oddPath));
    EXPECT_NE(ReadText(oddPath).find("The run ended before it took a disk"), std::string::npos);
}

// "sector 900,000 (892/13/46)" over 16 heads and 63 sectors, worked out here.
std::string At(uint64_t lba) {
    return "sector " + host::Grouped(lba) + " (" + host::Grouped(lba / 1008) + "/" + std::to_string(lba / 63 % 16) + "/" +
           std::to_string(lba % 63 + 1) + ")";
}

bool HaveTextStarting(const std::vector<SvgElement>& svg, const std::string& start) {
    const std::vector<std::string> texts = Texts(svg);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

TEST_F(MapPicture, FileSystemsAreNumberedAsTheirFatsAndOneNotPinnedDownSaysWhy) {
    const std::vector<SvgElement> svg = ReadSvg(path);
    // The table's rows 1 and 3 have a second copy; row 2 ("Second FAT not found.") has none.
    EXPECT_TRUE(HaveTextStarting(svg, "FAT 1: copy 1 at sector 1,000,000"));
    EXPECT_TRUE(HaveTextStarting(svg, "FAT 3: copy 1 at sector 2,000,000"));
    EXPECT_FALSE(HaveTextStarting(svg, "FAT 2:"));
    EXPECT_TRUE(HaveTexts(svg, "1") && HaveTexts(svg, "3") && !HaveTexts(svg, "2"));  // the copies' labels

    const std::vector<SvgElement> band = RectsAt(svg, map.layout.fileSystemTop);
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].Attribute("fill"), FILE_SYSTEM);
    EXPECT_NEAR(band[0].Number("x"), StripX(900000), 0.01);
    EXPECT_NEAR(band[0].Number("width"), StripX(1900000) - StripX(900000), 0.01);
    EXPECT_EQ(band[0].title.value_or(""), "[1] FAT16 at sector 900,000, 1,000,000 sectors (488.3 MiB), worked out from its FAT and folders");
    // Not pinned down: striped over what its candidates span, the stderr line as its tooltip.
    EXPECT_EQ(band[1].Attribute("fill"), "url(#notPinnedDown)");
    EXPECT_NEAR(band[1].Number("x"), StripX(1999999), 0.01);
    EXPECT_NEAR(band[1].Number("width"), StripX(7000000) - StripX(1999999), 0.01);
    EXPECT_EQ(band[1].title.value_or(""),
              "[3] FAT at sector 2,000,000: its file system cannot be pinned down: several geometries fit the FAT and the "
              "folders equally: FAT16, 64 sectors a cluster with 512 root entries; FAT16, 32 sectors a cluster with 1,024 "
              "root entries; settle it with --geometry 2000000:cluster=N,root=M[,start=S]");
    EXPECT_TRUE(HaveTexts(svg, "[1]") && HaveTexts(svg, "[3] not pinned down") && !HaveTexts(svg, "[2]"));

    // The list: the reason's first clause, then the candidates and how to settle it.
    EXPECT_TRUE(HaveTexts(svg, "[1] FAT16 at sector 900,000, 1,000,000 sectors (488.3 MiB), worked out from its FAT and folders"));
    EXPECT_TRUE(HaveTexts(svg, "[3] FAT at sector 2,000,000: its file system cannot be pinned down: several geometries "
                               "fit the FAT and the folders equally"));
    EXPECT_TRUE(HaveTexts(svg, "FAT16, 64 sectors a cluster with 512 root entries; FAT16, 32 sectors a cluster with "
                               "1,024 root entries;"));
    EXPECT_TRUE(HaveTexts(svg, "settle it with --geometry 2000000:cluster=N,root=M[,start=S]"));
    EXPECT_TRUE(HaveTexts(svg, "Left out of the table by the deep scan, so no file system looked for: the FAT pair at "
                               "sector 1,600,000 (most of its pairs fail the FAT-shape test)"));
    EXPECT_TRUE(HaveTexts(svg, "not pinned down: the extent its candidates span (why: below)"));
    EXPECT_FALSE(HaveTexts(svg, "inside another file system found"));  // none is
}

TEST_F(MapPicture, TablesAndBootSectorsAreMarkedBelowTheStripWipedApartFromIntact) {
    const std::vector<SvgElement> svg = ReadSvg(path);
    const std::string WIPED = "#E69F00", INTACT = "#009E73", OTHER = "#56B4E9";
    struct Mark {
        double x;
        std::string fill, title;
    };
    // The boot sector and the FSInfo sector beside it share a mark, in the colour of the wiped one.
    const Mark marks[] = {
        {StripX(0), WIPED, "the MBR at " + At(0) + ": wiped: zeros"},
        {StripX(900000), WIPED, "the boot sector of [1] at " + At(900000) + ": wiped: fdisk's filler (F6h); the FSInfo "
                                "sector of [1] at " + At(900001) + ": intact"},
        {StripX(8000000), INTACT, "the EBR at " + At(8000000) + ": intact"},
        {StripX(9000000), OTHER, "the EBR at " + At(9000000) + ": something else is there"},
        {host::STRIP_LEFT + host::STRIP_WIDTH - 2, BLACK, "the backup GPT header at " + At(DISK_SECTORS - 1) + ": could not be read"},
    };
    const std::vector<SvgElement> band = RectsAt(svg, map.layout.structureTop);
    ASSERT_EQ(band.size(), std::size(marks));
    for (size_t i = 0; i < band.size(); ++i) {
        EXPECT_NEAR(band[i].Number("x"), marks[i].x, 0.01) << i;
        EXPECT_EQ(band[i].Number("width"), 2) << i;
        EXPECT_EQ(band[i].Number("height"), map.layout.bandHeight) << i;
        EXPECT_EQ(band[i].Attribute("fill"), marks[i].fill) << i;
        EXPECT_EQ(band[i].title.value_or(""), marks[i].title) << i;
    }
    EXPECT_TRUE(HaveTexts(svg, "Tables and boot sectors (lowest row):"));
    for (const char* legend : {"intact", "wiped (zeros or fdisk's filler)", "something else there", "could not be read"})
        EXPECT_TRUE(HaveTexts(svg, legend)) << legend;
    // Below the strip, each that is not intact, one a line; for screen readers too.
    EXPECT_TRUE(HaveTexts(svg, "Tables and boot sectors not intact:"));
    EXPECT_TRUE(HaveTexts(svg, "the boot sector of [1] at " + At(900000) + ": wiped: fdisk's filler (F6h)"));
    EXPECT_TRUE(HaveTexts(svg, "the EBR at " + At(9000000) + ": something else is there"));
    EXPECT_FALSE(HaveTexts(svg, "the EBR at " + At(8000000) + ": intact"));
    EXPECT_NE(map.svg.find("the MBR at " + At(0) + ": wiped: zeros. "), std::string::npos);  // in the description

    // On the picture the two kinds are told apart.
    const PngImage image = Render(path);
    const double y = map.layout.structureTop + map.layout.bandHeight / 2;
    EXPECT_EQ(HexOf(image.At(StripX(0) + 1, y)), WIPED);
    EXPECT_EQ(HexOf(image.At(StripX(8000000) + 1, y)), INTACT);
    EXPECT_EQ(HexOf(image.At(StripX(4000000), y)), WHITE);
}

// A FAT found inside a file of another file system found is hatched above the strip and
// listed with where it lies, in the words of standard error; one the inference left out
// says why.
TEST(MapNesting, AFileSystemInsideAFileOfAnotherIsHatchedAndSaysWhereItLiesAndOneLeftOutSaysWhy) {
    host::RunRecord record;
    record.run = platform::RunNote{128, 400, 16, 63, true, false, platform::RunMode::Scan, 400 * 16 * 63, false};
    // The third FAT's copies run past the disk's end: the inference leaves it out.
    record.rows = {{64, 164, 100, 100, 0, 0, true, true}, {200000, 200009, 9, 9, 0, 0, true, true},
                   {403150, 403180, 30, 30, 0, 0, true, true}};
    record.rowPairs = {PairsOf(std::string(100, 'g')), PairsOf(std::string(9, 'g')), PairsOf(std::string(30, 'g'))};
    host::RunFacts facts;
    facts.biosDisks = {{"/dev/sdx", 403200, false}};
    std::vector<host::FileSystemFinding> findings(2);
    const std::tuple<uint64_t, uint64_t, uint32_t, host::FatType, uint64_t, uint64_t> places[] = {
        {64, 164, 100, host::FatType::Fat16, 63, 400000}, {200000, 200009, 9, host::FatType::Fat12, 199999, 40000}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& [fat1, fat2, size, type, start, sectors] = places[i];
        findings[i].fat1Lba = fat1;
        findings[i].fat2Lba = fat2;
        findings[i].fatSize = size;
        findings[i].geometry = host::FatGeometry{};
        findings[i].geometry->type = type;
        findings[i].geometry->start = start;
        findings[i].geometry->sectors = sectors;
        findings[i].source = host::GeometrySource::BootSector;
    }
    host::MapReading reading;
    reading.nestings = {std::nullopt, host::FatNesting{host::NestingKind::InsideFile, 0, "IMAGES/FLOPPY.IMG"}};
    const host::DiskMap map = host::DrawDiskMap({record, facts, "now", &findings, &reading});
    const std::vector<SvgElement> svg = ParseSvg(map.svg, "map-nested.svg");
    const std::vector<SvgElement> band = RectsAt(svg, map.layout.fileSystemTop);
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[0].Attribute("fill"), FILE_SYSTEM);
    EXPECT_EQ(band[1].Attribute("fill"), "url(#insideFileSystem)");
    const std::string inner = "[2] FAT12 at sector 199,999, 40,000 sectors (19.5 MiB), from its boot sector; inside "
                              "IMAGES/FLOPPY.IMG of the FAT16 at sector 64, no file system of the disk";
    EXPECT_EQ(band[1].title.value_or(""), inner);
    EXPECT_TRUE(HaveTexts(svg, "[2] FAT12 at sector 199,999, 40,000 sectors (19.5 MiB), from its boot sector;"));
    EXPECT_TRUE(HaveTexts(svg, "inside IMAGES/FLOPPY.IMG of the FAT16 at sector 64, no file system of the disk"));
    EXPECT_TRUE(HaveTexts(svg, "[1] FAT16 at sector 63, 400,000 sectors (195.3 MiB), from its boot sector"));
    EXPECT_TRUE(HaveTexts(svg, "inside another file system found"));
    EXPECT_TRUE(HaveTexts(svg, "[2] inside [1]"));
    EXPECT_FALSE(HaveTexts(svg, "not pinned down: the extent its candidates span (why: below)"));
    EXPECT_TRUE(HaveTexts(svg, "[3] FAT at sector 403,150: no file system looked for: its copies run past the end of the disk"));
}

// A run of four digits or more that is no group of a grouped number or a decimal, other
// than the LBA of a --geometry value, which stays as it is typed.
bool HasUngroupedNumber(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))))
            continue;
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const bool optionValue = i >= 11 && text.compare(i - 11, 11, "--geometry ") == 0;
        if (end - i >= 4 && !optionValue && (i == 0 || (text[i - 1] != ',' && text[i - 1] != '.'))) return true;
    }
    return false;
}

// `count` ("1 sectors") as a count of its own, not the end of a larger number.
bool HasCount(const std::string& text, const std::string& count) {
    for (size_t at = text.find(count); at != std::string::npos; at = text.find(count, at + 1))
        if (at == 0 || (!std::isdigit(static_cast<unsigned char>(text[at - 1])) && text[at - 1] != ',')) return true;
    return false;
}

// Every number on the map's texts grouped by thousands as the program's messages write
// them, cylinders too, and a count of one with its noun in the singular.
TEST(MapText, NumbersAreGroupedAndACountOfOneTakesItsNounInTheSingular) {
    host::RunRecord record;
    record.run = platform::RunNote{128, 20000, 16, 63, true, false, platform::RunMode::Repair, 20000 * 16 * 63, false};
    record.rows = {{12345678, 12345679, 1, 0, 1, 0, true, true}};
    record.rowPairs = {PairsOf("r")};
    record.unreadableCandidates = {{15000001, 1}};
    record.writes = {{12345678, 1, true}};
    host::RunFacts facts;
    facts.biosDisks = {{"/dev/sdx", 20160000, false}};
    host::FileSystemFinding refused;
    refused.fat1Lba = 12345678;
    refused.fat2Lba = 12345679;
    refused.fatSize = 1;
    refused.refusal = {host::RefusalKind::NothingFits, 0, 0, 12345700, {}};
    const std::vector<host::FileSystemFinding> findings = {refused};
    host::MapReading reading;
    reading.nestings = {std::nullopt};
    reading.structures = {{host::StructureKind::Mbr, 0, host::SectorContent::Filler, std::nullopt},
                          {host::StructureKind::Ebr, 15000000, host::SectorContent::Blank, std::nullopt}};
    const host::DiskMap map = host::DrawDiskMap({record, facts, "now", &findings, &reading});
    std::vector<std::string> texts;
    for (const SvgElement& e : ParseSvg(map.svg, "map-numbers.svg")) {
        if (!e.text.empty()) texts.push_back(e.text);
        if (e.title) texts.push_back(*e.title);
    }
    std::string all;
    for (const std::string& text : texts) {
        EXPECT_FALSE(HasUngroupedNumber(text)) << text;
        for (const char* plural : {"1 sectors", "1 pairs", "1 candidates"})
            EXPECT_FALSE(HasCount(text, plural)) << text;
        all += text + "\n";
    }
    for (const char* wanted : {"FAT 1: copy 1 at sector 12,345,678 (12,247/11/10), copy 2 at sector 12,345,679 "
                               "(12,247/11/11), 1 sector a copy",
                               "1 pair:", "1 candidate could not be read", "wrote 1 sector", "20,160,000 sectors",
                               "geometry 20,000/16/63", "the EBR at sector 15,000,000 (14,880/15/16): wiped: zeros",
                               "[1] FAT at sector 12,345,678: its file system cannot be pinned down: no cluster size"})
        EXPECT_NE(all.find(wanted), std::string::npos) << wanted << "\n" << all;
}

TEST(MapSize, AnEightTebibyteDiskWithAFatOfTwoMillionPairsStaysUnderOneMebibyteAtItsWorst) {
    // Every cell of the grid in another state than the one before it, and an unreadable
    // candidate in every other cylinder of the part examined.
    host::RunRecord record;
    record.run = platform::RunNote{128, 133152, 255, 63, true, false, platform::RunMode::Scan, 133152 * 255 * 63, true};
    record.rows = {{64, 64 + BIG_FAT, BIG_FAT, 0, 0, 0, true, true}};
    record.rowPairs.resize(1);
    for (int32_t i = 0; i < BIG_FAT; ++i) record.rowPairs[0].Add(i, static_cast<PairClass>(i / PER_CELL % 4));
    for (int32_t c = 0; c < 133152; c += 2) record.unreadableCandidates.push_back({c * 255 * 63 + 1, 1});
    host::RunFacts facts;
    facts.biosDisks = {{"/dev/sdx", uint64_t{1} << 34, false}};
    const host::DiskMap map = host::DrawDiskMap({record, facts, "now"});
    ASSERT_EQ(map.layout.grids.size(), 1u);
    EXPECT_EQ(map.layout.grids[0].pairsPerCell, PER_CELL);
    EXPECT_LT(map.svg.size(), size_t{1} << 20);
}

// The program on the sample disk: its first FAT's copy 1 has fdisk's filler over pairs 5
// to 7.
class MapRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!dos_disks::MissingTools().empty()) return;
        sample = testdisk::TempPath("map-sample.img");
        dos_disks::MakeSampleDisk(sample);
    }
    void SetUp() override {
        if (const std::string missing = dos_disks::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
        if (!Have("rsvg-convert") || !Have("xmllint")) GTEST_SKIP() << "rsvg-convert or xmllint is not installed";
    }
    static std::string sample;
};
std::string MapRun::sample;

// The first grid's place, as the SVG puts it.
bool FirstGrid(const std::string& svg, double& left, double& top) {
    const size_t at = svg.find("<g transform=\"translate(");
    return at != std::string::npos && std::sscanf(svg.c_str() + at, "<g transform=\"translate(%lf,%lf)", &left, &top) == 2;
}

TEST_F(MapRun, TheSampleDiskShowsItsThreeFilledPairsAndTheReportDoesNotMove) {
    const std::string svg = testdisk::TempPath("map-sample.svg");
    const testing_support::ProgramRun plain = RunProgramBinary("--disk " + sample + " 1");
    const testing_support::ProgramRun mapped = RunProgramBinary("--disk " + sample + " --map " + svg + " 1");
    EXPECT_EQ(mapped.code, 0);
    EXPECT_EQ(mapped.out, plain.out);
    EXPECT_EQ(mapped.err, plain.err);
    EXPECT_TRUE(XmlAccepts(svg));
    const std::string text = ReadText(svg);
    EXPECT_NE(text.find("FAT 1: copy 1 at sector 1,009 (1/0/2), copy 2 at sector 1,108 (1/1/38), 99 sectors a copy"),
              std::string::npos);
    EXPECT_NE(text.find("good 96"), std::string::npos);
    EXPECT_NE(text.find("repairable 3"), std::string::npos);

    double left = 0, top = 0;
    ASSERT_TRUE(FirstGrid(text, left, top));
    const PngImage image = Render(svg);
    for (int pair = 0; pair < 100; ++pair) {
        const std::string colour = pair >= 5 && pair <= 7 ? YELLOW : pair < 99 ? BLUE : WHITE;
        EXPECT_EQ(HexOf(image.At(left + pair * host::CELL_PITCH + 4, top + 4)), colour) << pair;
    }
}

TEST_F(MapRun, WithFileSystemsTheMapPlacesThemAndWithoutSaysTheyWereNotLookedFor) {
    const std::string svg = testdisk::TempPath("map-file-systems.svg");
    const testing_support::ProgramRun run = RunProgramBinary("--disk " + sample + " --file-systems --map " + svg + " 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(XmlAccepts(svg));
    const std::string text = ReadText(svg);
    EXPECT_NE(text.find("[1] FAT16 at sector 1,008, 101,599 sectors (49.6 MiB)"), std::string::npos);
    EXPECT_NE(text.find("[2] FAT32 at sector 121,023, 201,660 sectors (98.5 MiB)"), std::string::npos);
    EXPECT_EQ(text.find("not looked for"), std::string::npos);
    RunProgramBinary("--disk " + sample + " --map " + svg + " 1");
    EXPECT_NE(ReadText(svg).find("File systems: not looked for in this run"), std::string::npos);
}

// --rebuild works out the file systems too: the map draws those, without a second look.
TEST_F(MapRun, WithRebuildTheMapPlacesTheFileSystemsTheRebuildWorkedOut) {
    const std::string svg = testdisk::TempPath("map-rebuild.svg");
    const testing_support::ProgramRun run = RunProgramBinary("--disk " + sample + " --rebuild --dry-run --map " + svg + " 1");
    EXPECT_EQ(run.code, 0);
    const std::string text = ReadText(svg);
    EXPECT_NE(text.find("[1] FAT16 at sector 1,008, 101,599 sectors (49.6 MiB)"), std::string::npos);
    EXPECT_NE(text.find("[2] FAT32 at sector 121,023, 201,660 sectors (98.5 MiB)"), std::string::npos);
    EXPECT_EQ(text.find("not looked for"), std::string::npos);
}

// The sample disk's script zeroes sector 0, both boot sectors and the FAT32's backup boot
// sector; mkfs.fat put the FAT32's FSInfo at 1 and its backup at 7, which stay. A rebuild
// writes a table and boot sectors, but its map shows them as the run found them.
TEST_F(MapRun, TheSampleDisksWipedTableAndBootSectorsAreMarkedAsTheRunFoundThem) {
    const std::string disk = testdisk::TempPath("map-wiped.img");
    dos_disks::CopyDisk(sample, disk);
    const std::string WIPED = "#E69F00", INTACT = "#009E73";
    // At 353 sectors a pixel, sector 0 and sector 1,008 share a mark, and so do the FAT32's four.
    const std::pair<std::string, std::string> marks[] = {
        {WIPED, "the MBR at sector 0 (0/0/1): wiped: zeros; the boot sector of [1] at sector 1,008 (1/0/1): wiped: zeros"},
        {WIPED, "the boot sector of [2] at sector 121,023 (120/1/1): wiped: zeros; the FSInfo sector of [2] at sector "
                "121,024 (120/1/2): intact; the backup boot sector of [2] at sector 121,029 (120/1/7): wiped: zeros; the "
                "backup FSInfo sector of [2] at sector 121,030 (120/1/8): intact"},
    };
    for (const std::string& options : {std::string("--file-systems"), "--rebuild --undo " + testdisk::TempPath("map-wiped.undo")}) {
        const std::string svg = testdisk::TempPath("map-wiped.svg");
        const testing_support::ProgramRun run = RunProgramBinary("--disk " + disk + " " + options + " --map " + svg + " 1");
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<SvgElement> elements = ReadSvg(svg);
        double structureTop = 0;
        for (const SvgElement& e : elements)  // the band of the tables: where the MBR's mark lies
            if (e.tag == "rect" && e.title && e.title->rfind("the MBR", 0) == 0) structureTop = e.Number("y");
        const std::vector<SvgElement> band = RectsAt(elements, structureTop);
        ASSERT_EQ(band.size(), std::size(marks)) << options;
        for (size_t i = 0; i < band.size(); ++i) {
            EXPECT_EQ(band[i].Attribute("fill"), marks[i].first) << options << i;
            EXPECT_EQ(band[i].title.value_or(""), marks[i].second) << options << i;
        }
        EXPECT_NEAR(band[0].Number("x"), host::STRIP_LEFT, 0.01);
        EXPECT_NEAR(band[1].Number("x"), host::STRIP_LEFT + host::STRIP_WIDTH * 121023 / 409600, 0.01);
        EXPECT_TRUE(HaveTexts(elements, "the backup boot sector of [2] at sector 121,029 (120/1/7): wiped: zeros"));
        EXPECT_FALSE(HaveTexts(elements, "the FSInfo sector of [2] at sector 121,024 (120/1/2): intact"));
    }
    // The rebuild wrote the table the map shows wiped.
    const testdisk::Sector mbr = testdisk::ReadSectorAt(disk, 0);
    EXPECT_TRUE(mbr[510] == 0x55 && mbr[511] == 0xAA);
}

// The candidates the scan could not read, from a mapfile made by ddrescuelog, each where
// the scan reads a cylinder's candidates (sectors 1, 32, S + 1 and S + 32 of it; cylinder
// 0 one track further on), joined into one mark where marks would touch.
TEST(MapUnreadable, TheCandidatesADdrescueMapfileLeavesUnreadAreMarkedWhereTheScanReadsThem) {
    if (std::system("command -v ddrescuelog >/dev/null") != 0) GTEST_SKIP() << "ddrescuelog (gddrescue) is not installed";
    if (!Have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    constexpr uint64_t S = 63, CYLINDER = 16 * S, SECTORS = 80 * CYLINDER;
    const auto candidate = [&](uint64_t cylinder, int order) {
        const uint64_t offsets[] = {1, 32, S + 1, S + 32};
        return cylinder * CYLINDER + offsets[order] + (cylinder == 0 ? S : 0);
    };
    std::vector<uint64_t> bad = {candidate(0, 0), candidate(10, 0), candidate(10, 1), candidate(40, 3),
                                 10 * CYLINDER + 5, 50000};  // the last two are no candidates
    for (const uint64_t cylinder : {60, 61})
        for (uint64_t lba = cylinder * CYLINDER; lba < (cylinder + 1) * CYLINDER; ++lba) bad.push_back(lba);
    const std::string image = testdisk::TempPath("unread.img"), mapfile = testdisk::TempPath("unread.map");
    const std::string list = testdisk::TempPath("unread.list"), svg = testdisk::TempPath("unread.svg");
    std::string sectors;
    for (const uint64_t lba : bad) sectors += std::to_string(lba) + "\n";
    WriteText(list, sectors);
    ASSERT_EQ(std::system(("truncate -s " + std::to_string(SECTORS * 512) + " '" + image + "' && ddrescuelog -q -f -b512 -s " +
                           std::to_string(SECTORS * 512) + " --create-mapfile=-+ '" + mapfile + "' < '" + list + "'")
                              .c_str()),
              0);
    const testing_support::ProgramRun run = RunProgramBinary("--disk " + image + " --bios-chs 80/16/63 --mapfile " +
                                                             mapfile + " --map " + svg + " 1");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("There was sectors, which could not be read."), std::string::npos);

    const auto x = [&](uint64_t lba) { return host::STRIP_LEFT + host::STRIP_WIDTH * static_cast<double>(lba) / SECTORS; };
    struct Mark {
        uint64_t first, end;
        std::string title;
    };
    const Mark marks[] = {
        {candidate(0, 0), candidate(0, 0) + 1, "unreadable candidate: sector 64 (0/1/2)"},
        {candidate(10, 0), candidate(10, 1) + 1, "2 unreadable candidates from sector 10,081 (10/0/2) to sector 10,112 (10/0/33)"},
        {candidate(40, 3), candidate(40, 3) + 1, "unreadable candidate: sector 40,415 (40/1/33)"},
        {candidate(60, 0), candidate(60, 3) + 1, "4 unreadable candidates from sector 60,481 (60/0/2) to sector 60,575 (60/1/33)"},
        {candidate(61, 0), candidate(61, 3) + 1, "4 unreadable candidates from sector 61,489 (61/0/2) to sector 61,583 (61/1/33)"},
    };
    const std::vector<SvgElement> elements = ReadSvg(svg);
    double unreadableTop = 0;
    for (const SvgElement& e : elements)
        if (e.tag == "rect" && e.title && e.title->find("unreadable candidate") != std::string::npos) {
            unreadableTop = e.Number("y");
            break;
        }
    const std::vector<SvgElement> band = RectsAt(elements, unreadableTop);
    ASSERT_EQ(band.size(), std::size(marks));
    for (size_t i = 0; i < band.size(); ++i) {
        EXPECT_EQ(band[i].title.value_or(""), marks[i].title) << i;
        EXPECT_EQ(band[i].Attribute("fill"), BLACK) << i;
        EXPECT_NEAR(band[i].Number("x"), x(marks[i].first), 0.01) << i;
        EXPECT_NEAR(band[i].Number("width"), std::max(x(marks[i].end) - x(marks[i].first), 2.0), 0.01) << i;
    }
    EXPECT_NE(ReadText(svg).find("12 candidates could not be read."), std::string::npos);
    // Drawn black where each lies, nothing between.
    const PngImage image2 = Render(svg);
    const double y = unreadableTop + 5;
    for (const SvgElement& mark : band)
        EXPECT_EQ(HexOf(image2.At(mark.Number("x") + mark.Number("width") / 2, y)), BLACK) << *mark.title;
    EXPECT_EQ(HexOf(image2.At(x(50000), y)), WHITE);
    EXPECT_EQ(HexOf(image2.At(x(25000), y)), WHITE);
}

TEST_F(MapRun, AMapThatWouldOverwriteTheDiskOrAnotherFileOrCannotBeWrittenStopsTheRunBeforeItStarts) {
    const std::string disk = testdisk::TempPath("map-target.img");
    dos_disks::CopyDisk(sample, disk);
    const std::string notes = testdisk::TempPath("notes.svg");
    WriteText(notes, "<svg>someone else's picture</svg>");
    const std::string folder = testdisk::TempPath("map-folder");
    std::filesystem::create_directories(folder);
    const std::string nowhere = testdisk::TempPath("no-such-folder") + "/map.svg";
    const std::pair<std::string, std::string> cases[] = {
        {disk, "the disk map " + disk + " would overwrite the disk " + disk},
        {notes, "the disk map " + notes + " exists and is not a disk map of quorvan; nothing was run (name a new file)"},
        {folder, "the disk map " + folder + " exists and is not a regular file; nothing was run (name a new file)"},
        {nowhere, "cannot write the disk map " + nowhere + ": No such file or directory"},
    };
    for (const auto& [path, message] : cases) {
        const testing_support::ProgramRun run = RunProgramBinary("--disk " + disk + " --map " + path + " 1");
        EXPECT_EQ(run.code, 1) << path;
        EXPECT_EQ(run.out, "") << path;
        EXPECT_EQ(run.err, "quorvan: " + message + "\n");
    }
    EXPECT_TRUE(dos_disks::SameDisks(disk, sample));
    EXPECT_EQ(ReadText(notes), "<svg>someone else's picture</svg>");

    // An earlier map of ours is replaced.
    const std::string earlier = testdisk::TempPath("earlier.svg");
    ASSERT_EQ(RunProgramBinary("--disk " + disk + " --map " + earlier + " 1").code, 0);
    const testing_support::ProgramRun again = RunProgramBinary("--disk " + disk + " --map " + earlier + " 1 1 0 2 99");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(ReadText(earlier).find("Examination of "), std::string::npos);
}

}  // namespace
