// The disk map (--map FILE.svg): the SVG rendered to pixels and looked at where a FAT's
// cells and the strip's marks must be, on records of known damage and on the sample
// disk; the XML checker accepts it whatever a path holds; the text helpers; the pair
// states kept run by run; the refusals of the option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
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
    const std::pair<int64_t, std::string> grouped[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-40960, "-40,960"}};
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
// first FAT.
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
        finding.geometry = host::FatGeometry{};
        finding.geometry->start = 900000;
        finding.geometry->sectors = 1000000;
        findings = {finding};
        map = host::DrawDiskMap({record, facts, "2026-12-24 10:00 UTC", &findings});
        path = testdisk::TempPath("map-picture.svg");
        WriteText(path, map.svg);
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
    static host::DiskMap map;
    static std::string path;
};

host::RunRecord MapPicture::record;
host::RunFacts MapPicture::facts;
std::vector<host::FileSystemFinding> MapPicture::findings;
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
        {StripX(2000000), bands[0], WHITE},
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
